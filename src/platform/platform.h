// The platform seam: everything the browser asks of the operating system, in
// the terms the browser needs, and what the platform reports back. The rules
// of the browser live above this line; a backend only translates. Its
// semantics follow the Win32 model the browser was designed around (private
// window messages, a message loop, child text fields, hosted web views), so
// the Windows backend is thin and the others emulate it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time.h"

namespace lumarind {

// --- Small value types -------------------------------------------------------

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// A rectangle in client pixels.
struct PixelRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// A finished frame: 0x00RRGGBB pixels, rows top to bottom, no padding. Its
// height may be less than the client height (only the chrome strip is drawn
// while a page covers the rest).
struct FrameView {
  const std::uint32_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Win32 virtual-key codes; other backends map their key symbols onto them.
enum class Key : std::uint16_t {
  None = 0,
  Back = 0x08,
  Tab = 0x09,
  Return = 0x0D,
  Shift = 0x10,
  Control = 0x11,
  Menu = 0x12,  // Alt
  Escape = 0x1B,
  Space = 0x20,
  Prior = 0x21,
  Next = 0x22,
  End = 0x23,
  Home = 0x24,
  Left = 0x25,
  Up = 0x26,
  Right = 0x27,
  Down = 0x28,
  Delete = 0x2E,
  Digit0 = 0x30,  // Digit0 + n for 0..9
  A = 0x41,       // A + n for the letters
  F1 = 0x70,      // F1 + n - 1 for F1..F24
  F5 = 0x74,
  BrowserBack = 0xA6,
  BrowserForward = 0xA7,
  BrowserRefresh = 0xA8,
  BrowserHome = 0xAC,
  OemComma = 0xBC,
};

constexpr Key digit_key(int n) { return static_cast<Key>(0x30 + n); }
constexpr Key letter_key(char upper) { return static_cast<Key>(upper); }

enum class MouseButton { Left, Right, Middle };
enum class CursorShape { Arrow, IBeam, Hand };

// Where a window point lies for the system's move and resize handling.
enum class FrameHit {
  Client,
  Caption,
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

// Browser keys of the keyboard or mouse (WM_APPCOMMAND).
enum class AppCommand { Back, Forward, Refresh, Home };

// Private messages the browser posts to its own window, with a wParam.
inline constexpr std::uint32_t MSG_COMMANDS_QUEUED = 0x8001;
inline constexpr std::uint32_t MSG_WEBVIEW_CHANGED = 0x8002;
inline constexpr std::uint32_t MSG_RESIZED = 0x8003;
inline constexpr std::uint32_t MSG_DPI_CHANGED = 0x8004;
inline constexpr std::uint32_t MSG_TIMER = 0x8005;
inline constexpr std::uint32_t MSG_FIELD_BLUR = 0x8006;
// A later start handed over its argument (Events::on_handed_over).
inline constexpr std::uint32_t MSG_HANDED_OVER = 0x8007;

// The animation tick and the clock refresh.
inline constexpr std::uint32_t animation_timer = 1;
inline constexpr std::uint32_t clock_timer = 2;

// The five native text fields, by index; their control ids are index + 20.
inline constexpr std::size_t text_field_count = 5;
inline constexpr std::uint32_t first_field_control_id = 20;

struct TextFieldSpec {
  std::size_t limit;         // characters (UTF-16 units on Windows)
  float font_size;           // layout units
  std::uint32_t background;  // 0x00RRGGBB
  bool multi_line;
};
inline constexpr TextFieldSpec text_field_specs[text_field_count] = {
    {8192, 13, 0x121214, false},  // address bar
    {8192, 15, 0x0F0F12, false},  // home search
    {2048, 14, 0x1B1B1F, false},  // panel field
    {2048, 14, 0x1B1B1F, false},  // shortcut address
    {32000, 14, 0x1B1B1F, true},  // scratchpad
};
inline constexpr std::uint32_t text_field_colour = 0xF8F8FB;

// The chrome's background (the top bar), which a web view shows until its page
// paints.
inline constexpr std::uint32_t chrome_background = 0x070708;
// The white canvas of the web: what a page that sets no background of its own
// shows on, once a page has painted.
inline constexpr std::uint32_t page_canvas = 0xFFFFFF;

// --- What the browser asks of the platform ------------------------------------

// The main window.
class Window {
 public:
  virtual ~Window() = default;

  virtual PixelSize client_size() const = 0;
  // The window's DPI / 96, clamped to 1..4.
  virtual float scale() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_foreground() const = 0;

  // Shows the window normally, or parked behind every other window without
  // ever taking the focus (smoke-test mode).
  virtual void show(bool parked) = 0;
  virtual void minimize() = 0;
  // Restores a maximized window, maximizes any other.
  virtual void toggle_maximize() = 0;
  // As WM_CLOSE: the platform calls Events::on_close_requested.
  virtual void request_close() = 0;
  // Ends the message loop (PostQuitMessage).
  virtual void quit() = 0;

  // Marks the whole client area for repainting, without erasing.
  virtual void invalidate() = 0;
  // Paints at once if anything is invalid (UpdateWindow): calls Events::on_paint.
  virtual void paint_now() = 0;

  virtual void take_focus() = 0;
  // Whether the main window itself (not a field or a web view) has the keyboard focus.
  virtual bool has_focus() const = 0;
  virtual void capture_pointer() = 0;
  virtual void release_pointer() = 0;
  virtual bool has_capture() const = 0;
  // Asks for one on_pointer_left when the pointer leaves the client area.
  virtual void track_pointer_leave() = 0;
  virtual void set_cursor(CursorShape shape) = 0;

  // Posts a private message; it arrives through Events::on_message from the loop.
  virtual void post(std::uint32_t message, std::uintptr_t wparam) = 0;
  virtual void start_timer(std::uint32_t id, Duration interval) = 0;
  virtual void stop_timer(std::uint32_t id) = 0;

  // A modal error box owned by the window.
  virtual void show_error(std::string_view text, std::string_view caption) = 0;
  // Brings the window to the user: un-minimized, raised and focused, with the
  // activation the latest start handed over (Events::on_handed_over) was given
  // by whatever launched it.
  virtual void present() = 0;
};

// The five native text fields laid over the painted boxes. Texts are UTF-8;
// reading replaces anything unpaired or invalid by U+FFFD.
class TextFields {
 public:
  virtual ~TextFields() = default;

  // Replaces the text; the field reports the change (Events::on_field_changed).
  virtual void set_text(std::size_t field, std::string_view text) = 0;
  virtual std::string text(std::size_t field) const = 0;
  // Moves the field to a client-pixel rectangle and shows it, without activating.
  virtual void place(std::size_t field, PixelRect rect) = 0;
  virtual void hide(std::size_t field) = 0;
  virtual void focus(std::size_t field) = 0;
  virtual bool has_focus(std::size_t field) const = 0;
  // Selects [start, end) in UTF-16 code units, as native edit controls count;
  // an end of none, or a position past the end, means the end of the text.
  virtual void select(std::size_t field, std::size_t start, std::optional<std::size_t> end) = 0;
  virtual void set_font_pixel_size(std::size_t field, int pixels) = 0;
};

// Events of one web view, handled by the browser on the UI thread.
struct AcceleratorKey {
  Key key = Key::None;
  bool key_down = true;                // key-down or system-key-down; false for key-ups
  std::optional<bool> menu_key_down;   // none when the key status could not be read
  std::function<bool()> mark_handled;  // keeps the key from the page; false if that failed
};

// Why a web view shows nothing of the page it was asked for.
enum class PageFailureKind : std::uint8_t {
  NoSuchHost,    // the host name resolves to nothing
  Refused,       // nothing accepts the connection
  Reset,         // the connection broke off before the page arrived
  TimedOut,      // the site did not answer in time
  Insecure,      // the site's certificate is not trusted, or TLS failed
  Network,       // any other failure of the network
  ProcessEnded,  // the page's web process ended (crashed, killed, out of memory)
};

struct PageFailure {
  PageFailureKind kind = PageFailureKind::Network;
  std::string uri;  // the address that failed, or the page's when its process ended
};

struct WebViewEvents {
  // Every navigation, redirects included; returning false cancels it.
  std::function<bool(std::string_view uri)> navigation_starting;
  // Content loading or navigation completed.
  std::function<void()> load_state_changed;
  std::function<void(std::string_view title)> title_changed;
  // Returning true marks the request handled, so no window opens.
  std::function<bool(std::string_view uri)> new_window_requested;
  // Returning true cancels the download.
  std::function<bool(std::string_view uri)> download_starting;
  // A load failed (not one cancelled) or the page's process ended. The
  // document returned is shown in the page's place under the failure's
  // address, so the address stays and Reload tries that address again.
  std::function<std::string(const PageFailure& failure)> page_failed;
};

using AcceleratorHandler = std::function<void(const AcceleratorKey&)>;

// A system web view hosted in the main window, one per web tab. Dropping it
// closes the page and releases its handlers.
class WebView {
 public:
  virtual ~WebView() = default;

  // False when the address is refused.
  virtual bool navigate(std::string_view address) = 0;
  virtual std::optional<std::string> source() const = 0;
  virtual bool can_go_back() const = 0;
  virtual bool can_go_forward() const = 0;
  virtual void go_back() = 0;
  virtual void go_forward() = 0;
  virtual void reload() = 0;
  virtual void set_bounds(PixelRect bounds) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void move_focus() = 0;
  // Whether the web view (or the page in it) holds the keyboard focus.
  virtual bool has_focus() const = 0;

  // The isolation settings, each false on failure: reaching the settings
  // object, then turning off web messages, host objects and developer tools.
  virtual bool open_settings() = 0;
  virtual bool set_web_messages_enabled(bool enabled) = 0;
  virtual bool set_host_objects_allowed(bool allowed) = 0;
  virtual bool set_dev_tools_enabled(bool enabled) = 0;

  // Keys pressed inside the page are offered here before the page sees them.
  virtual bool add_accelerator_handler(AcceleratorHandler handler) = 0;
};

struct WebViewOptions {
  std::filesystem::path user_data_folder;
  std::string browser_arguments;
  PixelRect bounds;
  bool visible = true;
  std::uint32_t background = chrome_background;  // 0x00RRGGBB, opaque, until a page paints
  bool dev_tools = false;
  // Under a page without a background of its own, from the first page on.
  std::uint32_t canvas = page_canvas;  // 0x00RRGGBB, opaque
};

struct WebViewCreation {
  std::unique_ptr<WebView> web_view;  // none on failure
  std::string error;                  // the platform's description of the failure
};

class WebViewShell {
 public:
  virtual ~WebViewShell() = default;
  virtual WebViewCreation create(const WebViewOptions& options, WebViewEvents events) = 0;
};

// The MCI command-string protocol: a command text in, the returned text out,
// or none when the device refused it.
class Media {
 public:
  virtual ~Media() = default;
  virtual std::optional<std::string> command(std::string_view text) = 0;
};

struct FileFilter {
  std::string description;            // "Bookmark export (*.html;*.htm)"
  std::vector<std::string> patterns;  // "*.html", "*.htm"
};

// The system's file chooser.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // A modal open-file dialog; none when cancelled.
  virtual std::optional<std::filesystem::path> choose_file(
      const std::vector<FileFilter>& filters) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the system's VPN settings (on Windows the Settings app's VPN page;
  // elsewhere the desktop's network settings); false when there are none or
  // they could not be started.
  virtual bool open_vpn_settings() = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool is_down(Key key) const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual LocalTime local_time() const = 0;
};

class System {
 public:
  virtual ~System() = default;
  virtual std::optional<std::string> environment(std::string_view name) const = 0;
  virtual std::filesystem::path temporary_folder() const = 0;
  virtual std::uint32_t process_id() const = 0;
  // Whether the system allows client-area animations.
  virtual bool client_area_animations() const = 0;
  virtual PixelSize screen_size() const = 0;
  // The system DPI / 96, for the first window size.
  virtual float system_scale() const = 0;
  // The first command-line argument after the program name.
  virtual std::optional<std::string> first_argument() const = 0;
};

// --- What the platform reports to the browser ----------------------------------

// Implemented by the browser's core; every call arrives on the UI thread,
// between or inside the platform's message dispatch, never re-entrantly from
// the browser's own handling unless a platform call it made sends it.
class Events {
 public:
  virtual ~Events() = default;

  // A private message (MSG_*) posted to the main window.
  virtual void on_message(std::uint32_t message, std::uintptr_t wparam) = 0;
  // A key-down for the main window (field none) or text field i, before it
  // reaches its target; alt is the message's own Alt flag. True consumes it.
  virtual bool on_key_down(std::optional<std::size_t> field, Key key, bool alt) = 0;

  virtual void on_pointer_move(std::int32_t x, std::int32_t y) = 0;
  virtual void on_button_down(MouseButton button, std::int32_t x, std::int32_t y) = 0;
  virtual void on_button_up(MouseButton button, std::int32_t x, std::int32_t y) = 0;
  virtual void on_wheel(std::int32_t x, std::int32_t y, std::int32_t delta) = 0;
  virtual void on_pointer_left() = 0;
  virtual void on_capture_lost() = 0;

  virtual void on_size_changed(bool minimized) = 0;
  virtual FrameView on_paint() = 0;
  // Window point in pixels relative to the window's top-left corner.
  virtual FrameHit on_frame_hit_test(std::int32_t x, std::int32_t y) = 0;
  // The smallest size the user may drag the window to, in pixels.
  virtual PixelSize on_min_track_size() = 0;
  virtual CursorShape on_cursor() = 0;
  // True when handled.
  virtual bool on_app_command(AppCommand command) = 0;
  virtual void on_field_changed(std::size_t field) = 0;
  virtual void on_field_lost_focus(std::size_t field) = 0;
  virtual void on_dpi_changed() = 0;
  virtual void on_close_requested() = 0;
  // A later start on this process's profile folder handed over its first
  // argument (none when it had none) instead of opening a window of its own.
  virtual void on_handed_over(std::optional<std::string> argument) = 0;
};

// --- One browser per profile ---------------------------------------------------

// What a start's claim on its profile folder came to.
enum class ProfileClaimOutcome {
  Ours,        // this process holds the folder until it ends
  HandedOver,  // a browser already running on the folder took the argument
  Refused,     // a process holds the folder and could not be reached
};

struct ProfileClaim {
  ProfileClaimOutcome outcome = ProfileClaimOutcome::Ours;
  std::string reason;  // with Refused: why, in words for the user
};

// One backend: its services, the main window and the message loop.
class Platform {
 public:
  virtual ~Platform() = default;

  // Creates the (hidden) main window of the given client size with its five
  // text fields; none when the system refused. The events object must outlive
  // the window.
  virtual Window* create_main_window(Events& events, PixelSize size) = 0;
  virtual TextFields& text_fields() = 0;
  virtual WebViewShell& web_views() = 0;
  virtual Media& media() = 0;
  virtual FilePicker& file_picker() = 0;
  virtual Shell& shell() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  virtual System& system() = 0;

  // Makes this process the only one on the profile folder (created when
  // missing), with a lock the system drops when the process ends, however it
  // ends. When another process holds the folder, hands it `argument` instead.
  // A folder that cannot be created or written is nobody's to lose, and ours.
  virtual ProfileClaim claim_profile(const std::filesystem::path& folder,
                                     const std::optional<std::string>& argument) = 0;
  // A modal error box before (or without) the main window.
  virtual void show_error(std::string_view text, std::string_view caption) = 0;

  // Runs the message loop until Window::quit.
  virtual void run() = 0;
  // Destroys the main window (and its fields).
  virtual void destroy_main_window() = 0;
};

}  // namespace lumarind
