// The application core: start-up and the profile folder, the main loop's
// handling of private messages, keys and the tick, the dispatcher that
// carries out every Command, the keyboard map, the focus order and list
// navigation, the notices and the save rules of the persisted data.
//
// Everything runs on the user-interface thread. Nothing here holds AppState
// across a platform call: each access is one short with_app_state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookmarks/bookmarks.h"
#include "platform/platform.h"
#include "preferences/preferences.h"
#include "state/app_state.h"
#include "state/command.h"
#include "state/notices.h"
#include "state/panel.h"
#include "gadgets/gadgets.h"

namespace lumarind {

// --- Notices --------------------------------------------------------------------

// "Imported {} new HTTPS bookmarks" with the count in decimal.
std::string imported_notice(std::size_t added);

// --- Keys -------------------------------------------------------------------------

struct ShortcutModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// What the key map needs to know of the browser.
struct KeyContext {
  std::size_t tab_count = 1;
  bool panel_open = false;
  bool kova_mode = false;
};

// The keyboard shortcut table: exactly these modifiers with this key, or none.
std::optional<Command> key_to_command(Key key, ShortcutModifiers modifiers,
                                      const KeyContext& context);

// The same with Ctrl and Shift read from the keyboard, Alt taken from the
// message when it says so (else read from the keyboard), and the context
// read from AppState. Must not be called while AppState is held.
std::optional<Command> key_to_command(const Keyboard& keyboard, Key key,
                                      std::optional<bool> alt_from_message);

// The main loop's key handling for a key-down to the main window (field none)
// or a text field; true when the key was consumed.
bool handle_key_down(Browser& browser, std::optional<std::size_t> field, Key key, bool alt);

// --- Focus order and the list panels -----------------------------------------------

// The Tab stops of the last frame: regions of kind 2 or more, in painting
// order, each command once; with a panel open only those at y >= 93.
std::vector<Command> focus_stops(const AppState& state);

// FocusField(focused_field) while a field is focused, else keyboard_focus.
Command current_focus_stop(const AppState& state);

// The stop Tab (or Shift+Tab) moves to; none when there are no stops.
std::optional<Command> next_focus_stop(const AppState& state, bool backward);

// The rows of the Bookmarks and Quick switch lists in the last frame.
struct ListItem {
  Command command;
  std::string label;  // a tab's title, a shortcut's name, a bookmark's title
};
std::vector<ListItem> list_items(const AppState& state);

// The item Down (or Up) moves the keyboard focus to; none without items.
std::optional<Command> next_list_item(const AppState& state, bool up);

// What Enter in the list panel's filter field chooses (None for nothing).
Command list_choice(const AppState& state);

// --- Commands -------------------------------------------------------------------------

// Applies one command, then invalidates the window. Never re-entered.
void dispatch(Browser& browser, const Command& command);

void open_panel(Browser& browser, const Panel& panel);
void close_panel(Browser& browser);
void go_home(Browser& browser);
void focus_field(Browser& browser, std::size_t field);
void submit_field(Browser& browser, std::size_t field);
void toggle_bookmark(Browser& browser);
void save_shortcut(Browser& browser);
void remove_shortcut(Browser& browser);
void import_bookmarks(Browser& browser);

// The filters of the bookmark-export file dialog.
std::vector<FileFilter> bookmark_export_filters();

// The save rule of the preferences: `change` is applied to a copy, the copy
// is saved, and only then does it replace the preferences in use (motion
// recomputed). A failed save raises "Could not save your changes." and keeps
// the old ones. True when saved.
bool commit_preferences(Browser& browser, const std::function<void(Preferences&)>& change);

// commit_preferences for the browser, as the tools take it.
CommitPreferences preference_committer(Browser& browser);

// The save rule of the bookmarks: saves `list`; on success it replaces the
// bookmarks and raises `success_notice`, on failure "Could not save
// bookmarks." and the bookmarks stay. True when saved.
bool commit_bookmarks(Browser& browser, std::vector<Bookmark> list,
                      std::string_view success_notice);

// --- The main loop ----------------------------------------------------------------

// The profile folder: LUMARIND_NATIVE_PROFILE as it is; else LOCALAPPDATA
// joined with "LumarindBrowserNative"; on other systems than Windows then
// $XDG_DATA_HOME or ~/.local/share joined with it; else the temporary
// folder joined with it. Empty values count as unset.
std::filesystem::path resolve_profile_folder(const System& system);

inline constexpr std::string_view profile_folder_name = "LumarindBrowserNative";
inline constexpr Duration animation_interval = std::chrono::milliseconds(35);
inline constexpr Duration clock_interval = std::chrono::milliseconds(10'000);

// --- One browser per profile ---------------------------------------------------

// How a start goes on once it has claimed its profile folder.
struct StartClaim {
  bool go_on = true;    // the folder is this process's: the browser starts
  int exit_status = 0;  // otherwise the status to end with: 0 handed over, 1 refused
  std::string message;  // with a refusal: what the error box said
};

// Claims the resolved profile folder for this start (Platform::claim_profile),
// handing the first argument to the browser already running on it. A refused
// start says why in an error box.
StartClaim claim_profile_folder(Platform& platform);

// What a later start handed over, as a start-up takes its first argument: an
// allowed address opens with open_address (in a new tab when the active one
// shows a page, as a start-up's home tab would), anything else is ignored;
// either way the window comes forward, unless it is parked (smoke mode).
void take_handed_over(Browser& browser, const std::optional<std::string>& argument);

// A private message (MSG_*) arrived from the loop.
void handle_message(Browser& browser, std::uint32_t message, std::uintptr_t wparam);

// The timer tick (both timers).
void tick(Browser& browser, std::uint32_t timer_id);

// The browser's side of the platform: private messages and keys are handled
// here, everything else goes to the window host. Events before the Browser
// exists (while the window is being created) go to the host or are dropped.
class CoreEvents final : public Events {
 public:
  explicit CoreEvents(Platform& platform) : platform_(platform) {}

  void attach_window(Window* window) { window_ = window; }
  void attach_browser(Browser* browser) { browser_ = browser; }

  // Runs a step of the browser's own (start-up, a scripted action) as the
  // loop would: messages arriving meanwhile are handled after it.
  void run_guarded(const std::function<void()>& action);

  void on_message(std::uint32_t message, std::uintptr_t wparam) override;
  bool on_key_down(std::optional<std::size_t> field, Key key, bool alt) override;
  void on_pointer_move(std::int32_t x, std::int32_t y) override;
  void on_button_down(MouseButton button, std::int32_t x, std::int32_t y) override;
  void on_button_up(MouseButton button, std::int32_t x, std::int32_t y) override;
  void on_wheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
  void on_pointer_left() override;
  void on_capture_lost() override;
  void on_size_changed(bool minimized) override;
  FrameView on_paint() override;
  FrameHit on_frame_hit_test(std::int32_t x, std::int32_t y) override;
  PixelSize on_min_track_size() override;
  CursorShape on_cursor() override;
  bool on_app_command(AppCommand command) override;
  void on_field_changed(std::size_t field) override;
  void on_field_lost_focus(std::size_t field) override;
  void on_dpi_changed() override;
  void on_close_requested() override;
  void on_handed_over(std::optional<std::string> argument) override;

 private:
  Window* window();
  // Runs a handler that may dispatch; messages arriving from inside it (a
  // modal dialog's own loop) are kept and posted again afterwards.
  template <typename Handler>
  void guarded(Handler&& handler);

  Platform& platform_;
  Window* window_ = nullptr;
  Browser* browser_ = nullptr;
  bool busy_ = false;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> deferred_;
};

// One run of the browser: start-up up to the loop, then the exit sequence.
// The scenario runner drives it step by step (pumping the platform between
// its own inputs); run_browser runs the platform's loop in between.
class Session {
 public:
  // Start-up: the profile, the persisted data (AppState starts afresh), the
  // window and its fields, the Browser with one home tab, the timers and
  // the first command-line address. None when no window could be created.
  // A canvas from prepare_first_frame (host/host.h), when given, becomes the
  // state's canvas before the first paint.
  static std::unique_ptr<Session> start(Platform& platform,
                                        std::future<Canvas> first_frame = {});

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform& platform() { return platform_; }
  Browser& browser() { return *browser_; }
  Events& events() { return *events_; }
  Window& window() { return browser_->hwnd; }
  bool finished() const { return finished_; }

  // The exit sequence: timers stopped, the music device closed, the tabs and
  // their web views dropped, the window destroyed. Runs once.
  void finish();

 private:
  explicit Session(Platform& platform);

  Platform& platform_;
  std::unique_ptr<CoreEvents> events_;
  std::unique_ptr<Browser> browser_;
  bool finished_ = false;
};

// The whole program on a platform: the profile claimed, start-up, the loop,
// the exit. 0 when the browser ended normally, also when it could not make
// its window or handed its argument to the browser already on the profile;
// 1 when another process holds the profile and could not be reached.
int run_browser(Platform& platform);

}  // namespace lumarind
