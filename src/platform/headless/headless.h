// A deterministic, in-memory platform: no windows, no threads, no real time.
// Tests and the scenario runner drive it through the control calls below
// (inject input, advance the manual clock, script the pages and devices) and
// read back what the browser asked of it.
//
// Delivery model, as on Win32:
// - posted messages and web-view events wait in one FIFO queue; pump()
//   delivers them, and after the queue runs dry paints once if the window is
//   shown, not minimized and invalid (WM_PAINT comes last);
// - input calls (keys, pointer, typing, resizing) deliver at once, as if the
//   loop had just retrieved the message; what they post waits for pump();
// - advance() moves the clock, firing each due timer at its own instant as a
//   posted MSG_TIMER and pumping after each, then pumps once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mci/mci.h"
#include "platform/platform.h"

namespace lumarind {

// A temporary folder of this process's own under the system's, so that runs
// in parallel never share a fallback profile. Not created here.
std::filesystem::path headless_temporary_folder();

// How the machine looks before the main window exists.
struct HeadlessConfig {
  std::map<std::string, std::string, std::less<>> environment;
  std::filesystem::path temporary_folder = headless_temporary_folder();
  std::uint32_t process_id = 4242;
  bool client_area_animations = true;
  PixelSize screen_size{1920, 1080};
  float system_scale = 1.0f;
  std::optional<std::string> first_argument;
  // When set, the window gets this client size whatever size the browser
  // asks for (as a window manager may decide), and this scale.
  std::optional<PixelSize> client_size;
  std::optional<float> window_scale;  // default: system_scale
  // Creating the main window fails.
  bool fail_window_creation = false;
  // The wall clock at the monotonic clock's start.
  LocalTime start_local_time{2026, 3, 14, 6, 9, 30, 0};
};

// Modifier keys held during an injected key.
struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// Parses "ctrl+shift+t", "alt+left", "f5", "comma", "9"... into a key and
// its modifiers; none for an unknown name.
struct KeyCombo {
  Key key = Key::None;
  KeyModifiers modifiers;
};
std::optional<KeyCombo> parse_key_combo(std::string_view text);

// What currently holds the keyboard focus.
enum class FocusHolder { Nothing, MainWindow, Field, WebView };

// The steps of the isolation settings, in the order the browser calls them.
enum class IsolationStep { OpenSettings, WebMessages, HostObjects, DevTools };

// One MCI verb that can be made to fail once.
using MediaVerb = mci::Verb;

class HeadlessPlatform;

// A scripted web view. Its history holds committed entries; navigations
// (the browser's own and the page's) run through navigation_starting when
// the queue is pumped, so the browser's policy can cancel them.
class HeadlessWebView final : public WebView {
 public:
  struct Entry {
    std::string uri;
    std::string title;
  };

  HeadlessWebView(HeadlessPlatform& platform, const WebViewOptions& options, WebViewEvents events,
                  std::optional<IsolationStep> failing_step);
  ~HeadlessWebView() override;
  HeadlessWebView(const HeadlessWebView&) = delete;
  HeadlessWebView& operator=(const HeadlessWebView&) = delete;

  // WebView
  bool navigate(std::string_view address) override;
  std::optional<std::string> source() const override;
  bool can_go_back() const override;
  bool can_go_forward() const override;
  void go_back() override;
  void go_forward() override;
  void reload() override;
  void set_bounds(PixelRect bounds) override;
  void set_visible(bool visible) override;
  void move_focus() override;
  bool has_focus() const override;
  bool open_settings() override;
  bool set_web_messages_enabled(bool enabled) override;
  bool set_host_objects_allowed(bool allowed) override;
  bool set_dev_tools_enabled(bool enabled) override;
  bool add_accelerator_handler(AcceleratorHandler handler) override;

  // --- What the page does (each queued, delivered by pump()) ---
  // The page starts a navigation to a new entry.
  void page_navigate(std::string_view uri);
  // The page's current load redirects: the current entry is replaced.
  void page_redirect(std::string_view uri);
  void page_title(std::string_view title);
  // Whether the browser refused them is in opened_windows() / downloads().
  void page_new_window(std::string_view uri);
  void page_download(std::string_view uri);

  // --- What it recorded ---
  const WebViewOptions& options() const { return options_; }
  const std::vector<Entry>& history() const { return history_; }
  std::size_t history_index() const { return index_; }
  std::string title() const;
  PixelRect bounds() const { return bounds_; }
  bool visible() const { return visible_; }
  bool web_messages_enabled() const { return web_messages_; }
  bool host_objects_allowed() const { return host_objects_; }
  bool dev_tools_enabled() const { return dev_tools_; }
  std::size_t accelerator_handler_count() const { return accelerators_.size(); }
  // Every address the browser asked navigate() for, refused ones included.
  const std::vector<std::string>& requested() const { return requested_; }
  // Navigations the browser's handler cancelled, in order.
  const std::vector<std::string>& cancelled() const { return cancelled_; }
  // New windows that opened / downloads that ran because nothing refused them.
  const std::vector<std::string>& opened_windows() const { return opened_windows_; }
  const std::vector<std::string>& downloads() const { return downloads_; }
  // Keys that reached the page (not taken by an accelerator handler).
  const std::vector<Key>& page_keys() const { return page_keys_; }
  std::size_t reload_count() const { return reloads_; }

  // Offers a key to the accelerator handlers; true when one marked it handled.
  bool offer_key(Key key, bool key_down, std::optional<bool> menu_key_down);

 private:
  friend class HeadlessPlatform;
  enum class Move { Push, Replace, Back, Forward, Reload };
  void start_navigation(std::string uri, Move move);
  void run_navigation(const std::string& uri, Move move, std::size_t target);
  void commit_title(std::string title);
  template <class Fn>
  void later(Fn fn);

  HeadlessPlatform* platform_;
  WebViewOptions options_;
  WebViewEvents events_;
  std::optional<IsolationStep> failing_step_;
  std::shared_ptr<bool> alive_;
  std::vector<Entry> history_;
  std::size_t index_ = 0;  // valid when history_ is not empty
  std::string shown_title_;
  PixelRect bounds_;
  bool visible_ = true;
  bool settings_open_ = false;
  bool web_messages_ = true;
  bool host_objects_ = true;
  bool dev_tools_ = true;
  std::vector<AcceleratorHandler> accelerators_;
  std::vector<std::string> requested_;
  std::vector<std::string> cancelled_;
  std::vector<std::string> opened_windows_;
  std::vector<std::string> downloads_;
  std::vector<Key> page_keys_;
  std::size_t reloads_ = 0;
};

// A recorded error box.
struct MessageBoxRecord {
  std::string text;
  std::string caption;
};

// A recorded file-dialog request.
struct DialogRecord {
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> answer;
};

class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(HeadlessConfig config = {});
  ~HeadlessPlatform() override;
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  // Platform
  Window* create_main_window(Events& events, PixelSize size) override;
  TextFields& text_fields() override;
  WebViewShell& web_views() override;
  Media& media() override;
  Dialogs& dialogs() override;
  Shell& shell() override;
  Keyboard& keyboard() override;
  Clock& clock() override;
  System& system() override;
  // Pumps; whenever the queue is idle the idle handler runs (it returns
  // false to stop). Ends on quit, or when idle with no handler or a handler
  // that returned false.
  void run() override;
  void destroy_main_window() override;

  // --- The loop and the clock ---
  void set_idle_handler(std::function<bool()> handler);
  // Delivers queued messages and web-view events, then paints if due;
  // returns how many items were delivered.
  std::size_t pump();
  void advance(Duration duration);
  Instant now() const;
  bool quit_requested() const;
  // Posted private messages delivered so far, in order (message, wparam).
  const std::vector<std::pair<std::uint32_t, std::uintptr_t>>& delivered() const;
  std::size_t queued() const;
  std::optional<Duration> timer_interval(std::uint32_t id) const;

  // --- The main window ---
  bool has_window() const;     // created and not destroyed
  bool window_closed() const;  // destroyed
  bool window_shown() const;
  bool window_parked() const;
  // Resizes the client area and/or changes the DPI scale (reported as
  // WM_SIZE and WM_DPICHANGED would be).
  void set_client(PixelSize size, float scale);
  // The user drags the window's border: the size is kept at or above the
  // browser's minimum tracking size, as the system does.
  void user_resize(PixelSize size);
  void user_minimize();
  void user_restore();
  void user_toggle_maximize();
  void set_foreground(bool foreground);
  bool is_invalid() const;
  std::size_t paint_count() const;
  // The last painted frame's pixels (a copy), its size.
  const std::vector<std::uint32_t>& last_frame() const;
  PixelSize last_frame_size() const;
  // Paints now whatever the invalid state (for screenshots).
  void force_paint();
  CursorShape cursor() const;
  bool pointer_captured() const;
  const std::vector<MessageBoxRecord>& message_boxes() const;
  std::size_t close_requests() const;

  // --- Input ---
  // Key down then up to what holds the keyboard focus: the focused field,
  // else a focused web view (through its accelerator handlers, else the
  // page), else the main window. Modifier keys go down first and up last.
  // A held key sends `repeats` key-downs (auto-repeat) before its key-up.
  void press_key(Key key, KeyModifiers modifiers = {}, int repeats = 1);
  bool press_combo(std::string_view combo);  // false for an unknown combo
  // Inserts text at the focused field's selection as one edit (reported as
  // one change); false when no field has the focus.
  bool type_text(std::string_view text);
  void pointer_move(std::int32_t x, std::int32_t y);
  void button_down(MouseButton button, std::int32_t x, std::int32_t y);
  void button_up(MouseButton button, std::int32_t x, std::int32_t y);
  // Move there (if not there yet), press and release.
  void click(MouseButton button, std::int32_t x, std::int32_t y);
  void wheel(std::int32_t x, std::int32_t y, std::int32_t delta);
  void pointer_leave();
  void app_command(AppCommand command);
  // Where the frame hit test put the last pointer event that did not go to
  // the client area, if any.
  std::optional<FrameHit> last_non_client_hit() const;
  void hold_key(Key key, bool down);  // for Keyboard::is_down
  FocusHolder focus_holder() const;
  std::optional<std::size_t> focused_field() const;
  HeadlessWebView* focused_web_view() const;

  // --- The five fields ---
  struct FieldState {
    std::u32string text;
    std::size_t selection_start = 0;
    std::size_t selection_end = 0;
    std::optional<PixelRect> rect;  // where it was last placed
    bool visible = false;
    int font_pixels = 0;
  };
  const FieldState& field(std::size_t index) const;
  std::string field_text(std::size_t index) const;
  std::size_t field_change_reports(std::size_t index) const;

  // --- Web views ---
  // The next creation fails with this description.
  void fail_next_web_view_creation(std::string description);
  // The next created web view fails this isolation step.
  void fail_next_isolation(IsolationStep step = IsolationStep::OpenSettings);
  // The next navigate() call on any web view is refused.
  void fail_next_load();
  // A navigation to `from` is redirected to `to` (through navigation_starting).
  void add_redirect(std::string from, std::string to);
  // Live web views, oldest first.
  std::vector<HeadlessWebView*> live_web_views() const;
  // The single visible live web view, if exactly one is.
  HeadlessWebView* visible_web_view() const;
  std::size_t web_views_created() const;
  std::size_t web_view_creation_attempts() const;

  // --- Media ---
  void add_media_file(std::filesystem::path path, std::uint32_t length_ms);
  void fail_next_media(MediaVerb verb);
  // Every command text sent, in order.
  const std::vector<std::string>& media_commands() const;
  bool media_open() const;

  // --- Dialogs and the shell ---
  // Answers for the next file dialogs, in order; none means cancel. With
  // no answer left a dialog is cancelled.
  void queue_dialog_answer(std::optional<std::filesystem::path> answer);
  const std::vector<DialogRecord>& dialog_requests() const;
  void set_shell_succeeds(bool succeeds);
  const std::vector<std::string>& shell_targets() const;

  // --- System ---
  void set_environment(std::string name, std::optional<std::string> value);
  void set_client_area_animations(bool on);

  struct Impl;

 private:
  friend class HeadlessWebView;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumarind
