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

#include "platform/headless/key_combo.h"
#include "platform/headless/web_view.h"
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
  // What claiming the profile folder comes to, as if another process held
  // it (HandedOver, Refused with its reason) or none did (Ours).
  ProfileClaim profile_claim;
  // The wall clock at the monotonic clock's start.
  LocalTime start_local_time{2026, 3, 14, 6, 9, 30, 0};
};

// What currently holds the keyboard focus.
enum class FocusHolder { Nothing, MainWindow, Field, WebView };

// One MCI verb that can be made to fail once.
using MediaVerb = mci::Verb;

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
  ProfileClaim claim_profile(const std::filesystem::path& folder,
                             const std::optional<std::string>& argument) override;
  void show_error(std::string_view text, std::string_view caption) override;
  TextFields& text_fields() override;
  WebViewShell& web_views() override;
  Media& media() override;
  FilePicker& file_picker() override;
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
  // Times the window was brought forward (Window::present).
  std::size_t presented() const;

  // --- One browser per profile ---
  // Each claim made: the folder and the argument it would hand over.
  const std::vector<std::pair<std::filesystem::path, std::optional<std::string>>>& claims() const;
  // A later start on the profile hands over its argument, as the system
  // delivers it: at once, from the loop.
  void hand_over(std::optional<std::string> argument);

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
  // Loads of `uri` (after redirects) fail as `kind` until served again.
  void fail_loads_of(std::string uri, PageFailureKind kind);
  void serve_loads_of(std::string_view uri);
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

  // --- The file picker and the shell ---
  // Answers for the next file dialogs, in order; none means cancel. With
  // no answer left a dialog is cancelled.
  void queue_dialog_answer(std::optional<std::filesystem::path> answer);
  const std::vector<DialogRecord>& dialog_requests() const;
  void set_shell_succeeds(bool succeeds);
  // Times the VPN settings were asked for.
  std::size_t vpn_settings_asked() const;

  // --- System ---
  void set_environment(std::string name, std::optional<std::string> value);
  void set_client_area_animations(bool on);

  struct Impl;

 private:
  friend class HeadlessWebView;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumarind
