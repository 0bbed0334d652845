/*
 * Turns window events, private messages, keys and timer ticks into dispatched commands and state
 * changes, and carries one browser from start-up to exit. Window events enter through CoreEvents:
 * pointer, paint and field events pass straight to the host's handlers, while private messages and
 * keys run behind a busy flag, and messages that arrive during a handler are kept and posted again
 * after it. handle_message and handle_key_down then choose the command or the helper to run.
 * Session::start attaches the window and then the browser to CoreEvents, and finish detaches them
 * in the opposite order, so handlers have to cope with either being null.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "address/address.h"
#include "bookmarks/bookmarks.h"
#include "config/build_settings.h"
#include "core/core.h"
#include "files/files.h"
#include "host/host.h"
#include "input/input.h"
#include "music/music.h"
#include "gadgets/gadgets.h"
#include "preferences/preferences.h"
#include "web/web.h"

namespace lumarind {

namespace {

constexpr Duration panel_fade = std::chrono::milliseconds(200);
// The most that one tick may advance the waves, however long ago the previous tick was.
constexpr double max_wave_step_seconds = 0.09;
constexpr double wave_seconds_per_unit = 3.28;

// Copies the kind out, so the caller can dispatch or close the panel after AppState has been
// released.
std::optional<PanelKind> open_panel_kind() {
  return with_app_state([](AppState& state) -> std::optional<PanelKind> {
    if (!state.panel) return std::nullopt;
    return state.panel->kind;
  });
}

Command submit(std::size_t field) { return Command::with_index(CommandKind::SubmitField, field); }

// Tab and Shift+Tab: on to the next stop of the last frame.
void move_focus(Browser& browser, bool backward) {
  const std::optional<Command> next =
      with_app_state([&](AppState& state) { return next_focus_stop(state, backward); });
  if (!next) return;
  Window& window = browser.hwnd;
  TextFields& fields = browser.platform.text_fields();
  // A field stop gets the native focus. Every other stop takes the path below, where the window
  // holds the focus and keyboard_focus remembers the control.
  if (next->kind == CommandKind::FocusField && next->index < field_count) {
    activate_field(window, fields, static_cast<std::size_t>(next->index), true);
    return;
  }
  deactivate_field(window, fields);
  window.take_focus();
  // current_focus_stop reads this once no field is focused, so the next Tab continues from here.
  with_app_state([&](AppState& state) { state.keyboard_focus = *next; });
  window.invalidate();
}

// Undoes one layer per press. With a panel open it closes just the panel; a further press leaves
// the field, clears the keyboard selection and gives the focus to the page, if the active tab has
// one.
void escape(Browser& browser) {
  if (open_panel_kind()) {
    close_panel(browser);
    return;
  }
  deactivate_field(browser.hwnd, browser.platform.text_fields());
  with_app_state([](AppState& state) { state.keyboard_focus = {}; });
  // Restores the tab's address in the address bar, as field_blur does for half-typed text.
  sync_tabs(browser);
  Tab& tab = browser.active_tab();
  if (tab.web_view) focus_web_view(*tab.web_view);
}

// Enter (or Space) on the main window acts on the keyboard-selected control.
bool activate_keyboard_focus(Browser& browser) {
  // Taken as a copy because dispatch accesses AppState itself and must run after it is released.
  const Command focus = with_app_state([](AppState& state) { return state.keyboard_focus; });
  if (!focus.is_actionable()) return false;
  dispatch(browser, focus);
  return true;
}

// Returns whether Enter was consumed. The panel kind is read once at the start, before any
// dispatch can open or close a panel.
bool enter_in_field(Browser& browser, std::size_t field) {
  const std::optional<PanelKind> panel = open_panel_kind();
  switch (field) {
    case address_field:
    case home_search_field:
      dispatch(browser, submit(field));
      return true;
    case panel_field: {
      // The same panel_field serves several panels. In a filtered list Enter runs the chosen row,
      // in the shortcut editor it moves on to the address field, and otherwise it submits the
      // text.
      if (panel && is_filtered_list(*panel)) {
        const Command choice = with_app_state([](AppState& state) { return list_choice(state); });
        // Nothing to choose, for example when the filter matches no row: the key is left
        // unconsumed.
        if (!choice.is_actionable()) return false;
        dispatch(browser, choice);
        return true;
      }
      // An empty optional compares unequal to a kind, so with no panel open this is false and the
      // field is submitted.
      if (panel == PanelKind::ShortcutEditor) {
        dispatch(browser, Command::with_index(CommandKind::FocusField, shortcut_address_field));
        return true;
      }
      dispatch(browser, submit(panel_field));
      return true;
    }
    case shortcut_address_field:
      dispatch(browser, panel == PanelKind::ShortcutEditor ? Command::of(CommandKind::SaveShortcut)
                                                           : submit(shortcut_address_field));
      return true;
    case scratchpad_field:
      // A plain Enter is a line break in the scratchpad.
      if (!browser.platform.keyboard().is_down(Key::Control)) return false;
      dispatch(browser, Command::of(CommandKind::SaveNote));
      return true;
    default:
      return false;
  }
}

// True means that a filtered list is open, not that the selection moved: with no rows the key is
// still consumed and the focus stays where it was.
bool move_in_list(Browser& browser, bool up) {
  const bool moved = with_app_state([&](AppState& state) {
    if (!state.panel || !is_filtered_list(state.panel->kind)) return false;
    if (const std::optional<Command> next = next_list_item(state, up)) {
      state.keyboard_focus = *next;
      state.hover = {};
    }
    return true;
  });
  if (moved) browser.hwnd.invalidate();
  return moved;
}

// Handles a field's loss of focus, with the field given as a control id. Ids outside the text
// fields' range are ignored; first_field_control_id + 2 stands for field 2.
void field_blur(Browser& browser, std::uintptr_t control_id) {
  if (control_id < first_field_control_id ||
      control_id >= first_field_control_id + text_field_count) {
    return;
  }
  const auto field = static_cast<std::size_t>(control_id - first_field_control_id);
  TextFields& fields = browser.platform.text_fields();
  const bool focused =
      with_app_state([&](AppState& state) { return state.focused_field == field; });
  // The focus may have moved on before this message is handled. If another field is now the
  // focused one, or this one has the focus again, deactivating it would disturb the newer state.
  if (!focused || fields.has_focus(field)) return;
  deactivate_field(browser.hwnd, fields);
  // The address bar shows the tab's address again, not the half-typed text.
  if (field == address_field) sync_tabs(browser);
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

// --- Keys ---------------------------------------------------------------------------

bool handle_key_down(Browser& browser, std::optional<std::size_t> field, Key key, bool alt) {
  // Field indexes from field_count upwards are not handled here, not even for shortcuts.
  if (field && *field >= field_count) return false;
  Keyboard& keyboard = browser.platform.keyboard();
  // Shortcuts come first, so a key combination in the table wins over the plain handling of Tab,
  // Escape, Enter and the arrows below. The Alt state passed here is the message's, not the
  // keyboard's.
  if (const std::optional<Command> command = key_to_command(keyboard, key, alt)) {
    dispatch(browser, *command);
    return true;
  }
  switch (key) {
    case Key::Tab:
      move_focus(browser, keyboard.is_down(Key::Shift));
      return true;
    case Key::Escape:
      escape(browser);
      return true;
    case Key::Return:
      if (!field) return activate_keyboard_focus(browser);
      return enter_in_field(browser, *field);
    case Key::Space:
      if (!field) return activate_keyboard_focus(browser);
      // Left unconsumed so that the field receives the space as text.
      return false;
    case Key::Up:
    case Key::Down:
      // An empty field also compares unequal, so the arrows do nothing here when the key went to
      // the main window.
      if (field != panel_field) return false;
      return move_in_list(browser, key == Key::Up);
    default:
      return false;
  }
}

// --- Messages and the tick ---------------------------------------------------------------

void handle_message(Browser& browser, std::uint32_t message, std::uintptr_t wparam) {
  Window& window = browser.hwnd;
  switch (message) {
    case MSG_COMMANDS_QUEUED:
      // Takes one command per message, which is why on_message never merges repeats of this
      // message. An empty queue is harmless.
      if (const std::optional<Command> command = command_queue().pop()) dispatch(browser, *command);
      break;
    case MSG_WEBVIEW_CHANGED:
      sync_tabs(browser);
      break;
    case MSG_RESIZED:
      if (!window.is_minimized()) layout_web_views(browser);
      break;
    case MSG_DPI_CHANGED:
      // Fonts are updated for the new scale first, then the web views are laid out.
      update_field_fonts(window, browser.platform.text_fields());
      layout_web_views(browser);
      break;
    case MSG_TIMER:
      // Compared at full width before the cast narrows the value to 32 bits.
      if (wparam == animation_timer || wparam == clock_timer) {
        tick(browser, static_cast<std::uint32_t>(wparam));
      }
      break;
    case MSG_FIELD_BLUR:
      field_blur(browser, wparam);
      break;
    case MSG_HANDED_OVER:
      if (!browser.handed_over.empty()) {
        const std::optional<std::string> argument = std::move(browser.handed_over.front());
        browser.handed_over.pop_front();
        take_handed_over(browser, argument);
      }
      break;
    default:
      break;
  }
}

// Both timers run the whole body; the clock timer differs only in also repainting the home page.
// AppState is held just for the state changes, and what must happen outside it is carried out in
// Outcome.
void tick(Browser& browser, std::uint32_t timer_id) {
  Window& window = browser.hwnd;
  // Skips everything, the music included. waves_tick then goes stale, and the clamp below absorbs
  // the gap on the first tick after the window is restored.
  if (window.is_minimized()) return;
  const bool active = browser.smoke || window.is_foreground();
  const Instant now = browser.platform.clock().now();

  struct Outcome {
    bool repaint = false;
    std::optional<std::uint32_t> best;
  };
  const Outcome outcome = with_app_state([&](AppState& state) {
    Outcome result;
    const bool home_in_front = !state.panel && state.home_is_showing();
    // The home page shows the clock.
    if (timer_id == clock_timer && home_in_front) result.repaint = true;
    if (active && state.motion_enabled && home_in_front) {
      const double since = std::chrono::duration<double>(now - state.waves_tick).count();
      // A tick 35 ms after the last adds 0.035 / 3.28, about 0.011, to wave_time. After a gap of 5
      // s the step is cut to 0.09, adding about 0.027, so the waves do not jump. A negative
      // difference counts as 0.
      const double step = std::clamp(since, 0.0, max_wave_step_seconds);
      state.wave_time += static_cast<float>(step / wave_seconds_per_unit);
      result.repaint = true;
    }
    // Updated even while the waves stand still, so that time spent behind a panel or in the
    // background is not added when they resume.
    state.waves_tick = now;
    // Keeps frames coming while something changes by itself. A panel opened 150 ms ago still asks
    // for a repaint; one opened 200 ms ago no longer does.
    if (state.notice || tools_animating(state) || now - state.panel_opened_at < panel_fade) {
      result.repaint = true;
    }
    result.best = end_orbit_game(state, now);
    return result;
  });
  bool repaint = outcome.repaint;
  // Done after AppState is released, because the committer accesses it again and saves the
  // preferences.
  if (outcome.best) store_orbit_best(*outcome.best, preference_committer(browser));
  if (music_tick(browser, now)) repaint = true;
  if (repaint) window.invalidate();
}

// --- The profile folder ------------------------------------------------------------------

std::filesystem::path resolve_profile_folder(const System& system) {
  // This value is the folder itself; the later choices are parents that get profile_folder_name
  // appended.
  if (auto profile = non_empty(system.environment("LUMARIND_NATIVE_PROFILE"))) {
    return std::filesystem::path(*profile);
  }
  if (auto local = non_empty(system.environment("LOCALAPPDATA"))) {
    return std::filesystem::path(*local) / profile_folder_name;
  }
#ifndef _WIN32
  // A profile in the temporary folder is lost at reboot; the per-user data
  // folder comes first. Relative values are not valid there.
  if (auto data = non_empty(system.environment("XDG_DATA_HOME"))) {
    const std::filesystem::path folder(*data);
    if (folder.is_absolute()) return folder / profile_folder_name;
  }
  if (auto home = non_empty(system.environment("HOME"))) {
    const std::filesystem::path folder(*home);
    if (folder.is_absolute()) return folder / ".local" / "share" / profile_folder_name;
  }
#endif
  return system.temporary_folder() / profile_folder_name;
}

// --- One browser per profile -------------------------------------------------------------

StartClaim claim_profile_folder(Platform& platform) {
  System& system = platform.system();
  const std::filesystem::path profile = resolve_profile_folder(system);
  const ProfileClaim claim = platform.claim_profile(profile, system.first_argument());
  switch (claim.outcome) {
    case ProfileClaimOutcome::Ours:
      // A browser killed in the middle of a save left its temporary file.
      for (const std::string_view prefix : {bookmarks_temp_prefix, preferences_temp_prefix}) {
        // Done only once the claim has succeeded: before that, such a file could belong to a save
        // in progress in another browser on this profile.
        files::remove_stale_temporaries(profile, prefix);
      }
      return {};
    case ProfileClaimOutcome::HandedOver:
      return {false, 0, {}};
    case ProfileClaimOutcome::Refused:
      break;
  }
  std::string message = std::string(config::program_name) +
                        " is already running on the profile folder " + profile.string() +
                        ", and it could not be reached: " + claim.reason +
                        ". Close it (or end its process) and start again.";
  platform.show_error(message, config::program_name);
  return {false, 1, std::move(message)};
}

// With no argument, or one that is not allowed, this just brings the window forward. A home tab
// without a web view is reused for the address instead of opening another.
void take_handed_over(Browser& browser, const std::optional<std::string>& argument) {
  if (argument && is_allowed_address(*argument)) {
    // A watch-party address finds its own tab.
    if (browser.active_tab().web_view && !is_on_host(*argument, config::party_host)) {
      new_tab(browser);
    }
    open_address(browser, *argument);
  }
  if (!browser.smoke) browser.hwnd.present();
}

// --- Events ----------------------------------------------------------------------------

Window* CoreEvents::window() { return window_; }

// Runs one handler with busy_ set, then posts the messages that on_message kept meanwhile. The
// flag is cleared by a destructor, so it is also reset when the handler throws. Calls must not
// nest: the inner one would clear the flag while the outer handler is still running.
template <typename Handler>
void CoreEvents::guarded(Handler&& handler) {
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  };
  {
    Busy busy(busy_);
    try {
      handler();
    } catch (const std::exception&) {
      // A library failure ends this one action, never the browser.
    }
  }
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> later;
  // Emptied into a local list first, so deferred_ is not being walked if posting leads to new
  // entries. Without a window the kept messages are dropped.
  later.swap(deferred_);
  if (window_ == nullptr) return;
  for (const auto& [message, wparam] : later) window_->post(message, wparam);
}

void CoreEvents::on_message(std::uint32_t message, std::uintptr_t wparam) {
  if (browser_ == nullptr || window_ == nullptr) return;
  if (busy_) {
    // Arrived through a modal loop inside a command: handled after it, once
    // per command, one tick per timer.
    const std::pair<std::uint32_t, std::uintptr_t> item{message, wparam};
    // A dialog open for many animation ticks leaves a single animation tick to handle afterwards,
    // while a clock tick is kept beside it because its wparam differs. Two MSG_COMMANDS_QUEUED
    // both stay, since each pops one command.
    const bool repeat = message != MSG_COMMANDS_QUEUED &&
                        std::find(deferred_.begin(), deferred_.end(), item) != deferred_.end();
    if (!repeat) deferred_.push_back(item);
    return;
  }
  guarded([&] { handle_message(*browser_, message, wparam); });
}

bool CoreEvents::on_key_down(std::optional<std::size_t> field, Key key, bool alt) {
  // Unlike messages, keys are not kept for later: while a handler is busy they are reported as
  // unconsumed.
  if (browser_ == nullptr || window_ == nullptr || busy_) return false;
  bool consumed = false;
  // If the handler throws, guarded swallows a standard exception and consumed stays false.
  guarded([&] { consumed = handle_key_down(*browser_, field, key, alt); });
  return consumed;
}

// The pointer handlers need the window but not the browser, and they run even while a command is
// busy.
void CoreEvents::on_pointer_move(std::int32_t x, std::int32_t y) {
  if (window_ != nullptr) handle_pointer_move(*window_, x, y);
}

void CoreEvents::on_button_down(MouseButton button, std::int32_t x, std::int32_t y) {
  if (window_ != nullptr) handle_button_down(*window_, button, x, y);
}

void CoreEvents::on_button_up(MouseButton button, std::int32_t x, std::int32_t y) {
  if (window_ != nullptr) handle_button_up(*window_, button, x, y);
}

void CoreEvents::on_wheel(std::int32_t x, std::int32_t y, std::int32_t delta) {
  if (window_ != nullptr) handle_wheel(*window_, x, y, delta);
}

void CoreEvents::on_pointer_left() {
  if (window_ != nullptr) handle_pointer_left(*window_);
}

void CoreEvents::on_capture_lost() { handle_capture_lost(); }

void CoreEvents::on_size_changed(bool minimized) {
  if (window_ != nullptr) handle_size_changed(*window_, minimized);
}

FrameView CoreEvents::on_paint() {
  if (window_ == nullptr) return {};
  return paint_window(*window_, platform_.clock());
}

FrameHit CoreEvents::on_frame_hit_test(std::int32_t x, std::int32_t y) {
  // Until the window is attached, every point counts as client area.
  if (window_ == nullptr) return FrameHit::Client;
  return frame_hit_test(*window_, x, y);
}

PixelSize CoreEvents::on_min_track_size() {
  if (window_ == nullptr) return {};
  return min_track_size(*window_);
}

CursorShape CoreEvents::on_cursor() { return window_cursor(); }

bool CoreEvents::on_app_command(AppCommand command) {
  if (window_ == nullptr) return false;
  return handle_app_command(*window_, command);
}

void CoreEvents::on_field_changed(std::size_t field) {
  if (window_ != nullptr) handle_field_changed(*window_, platform_.text_fields(), field);
}

void CoreEvents::on_field_lost_focus(std::size_t field) {
  if (window_ != nullptr) handle_field_lost_focus(*window_, field);
}

void CoreEvents::on_dpi_changed() {
  // Posted rather than done here, so the font and layout work runs from handle_message under the
  // busy flag.
  if (window_ != nullptr) window_->post(MSG_DPI_CHANGED, 0);
}

void CoreEvents::on_close_requested() {
  // Only asks the loop to end; the teardown is done by Session::finish after the loop has
  // returned.
  if (window_ != nullptr) window_->quit();
}

void CoreEvents::on_handed_over(std::optional<std::string> argument) {
  if (browser_ == nullptr || window_ == nullptr) return;
  // The text waits in the browser's queue because a message carries only numbers. It is queued
  // before the post so that the handler finds it.
  browser_->handed_over.push_back(std::move(argument));
  window_->post(MSG_HANDED_OVER, 0);
}

// Does not test busy_, so it must not be called from inside a handler.
void CoreEvents::run_guarded(const std::function<void()>& action) { guarded(action); }

// --- Start-up and exit ---------------------------------------------------------------------

Session::Session(Platform& platform)
    : platform_(platform), events_(std::make_unique<CoreEvents>(platform)) {}

// Covers a session dropped without an explicit finish; after one, this does nothing.
Session::~Session() { finish(); }

std::unique_ptr<Session> Session::start(Platform& platform, std::future<Canvas> first_frame) {
  std::unique_ptr<Session> session(new Session(platform));
  System& system = platform.system();
  const std::filesystem::path profile = resolve_profile_folder(system);
  const bool animations = system.client_area_animations();
  const bool smoke = system.environment("LUMARIND_SMOKE").has_value();
  const Instant now = platform.clock().now();

  // Each run starts from the defaults, also a second one in the same thread.
  while (command_queue().pop()) {
  }
  with_app_state([&](AppState& state) {
    // get() waits until the prepared canvas is ready. A default-constructed future is not valid
    // and gives a plain AppState.
    state = first_frame.valid() ? AppState(first_frame.get()) : AppState{};
    state.waves_tick = now;
    state.frame_tick = now;
    state.panel_opened_at = now;
    // Must follow the reset above, which would otherwise wipe out the loaded data.
    load_persisted(state, profile, animations);
  });

  // Creation can already raise events. window_ is still null then, so they are dropped or get
  // default answers.
  Window* window = create_main_window(platform, *session->events_);
  if (window == nullptr) {
    session->finished_ = true;
    return nullptr;
  }
  session->events_->attach_window(window);
  session->browser_ = std::make_unique<Browser>(make_browser(profile, platform, *window));
  Browser& browser = *session->browser_;
  browser.music_polled_at = now;
  browser.smoke = smoke;
  browser.system_animations = animations;
  // Attached only after the fields above are set, because from here on messages and keys reach the
  // browser.
  session->events_->attach_browser(&browser);
  // Shortcuts pressed inside a page use the same table as the chrome.
  Keyboard& keyboard = platform.keyboard();
  // The keyboard is captured by reference, so it has to outlive the browser.
  browser.accelerator_keys = [&keyboard](Key key, std::optional<bool> menu_key_down) {
    return key_to_command(keyboard, key, menu_key_down);
  };

  // Showing the window and laying out views can bring in messages; under the guard they wait until
  // these steps are finished.
  session->events_->run_guarded([&] {
    window->show(smoke);
    sync_tabs(browser);
    layout_web_views(browser);
    window->start_timer(animation_timer, animation_interval);
    window->start_timer(clock_timer, clock_interval);
    const std::optional<std::string> argument = system.first_argument();
    // Opens in the home tab that start-up made; an address that is not allowed is ignored and the
    // home page stays.
    if (argument && is_allowed_address(*argument)) open_address(browser, *argument);
  });
  return session;
}

void Session::finish() {
  if (finished_) return;
  // Set before the teardown, so that a second call, such as the destructor's, returns at once.
  finished_ = true;
  if (!browser_) return;
  Window& window = browser_->hwnd;
  window.stop_timer(animation_timer);
  window.stop_timer(clock_timer);
  music_shutdown(platform_.media());
  // The tabs and their web views go while the window still exists.
  events_->attach_browser(nullptr);
  // The browser was detached just before, so messages arriving while its web views close are
  // ignored instead of reaching a half-destroyed object.
  browser_.reset();
  platform_.destroy_main_window();
  // Detached last, so that events raised while the window is being destroyed can still be
  // answered.
  events_->attach_window(nullptr);
}

int run_browser(Platform& platform) {
  // The claim comes before Session::start, so a start that was handed over or refused never loads
  // the profile or creates a window.
  if (const StartClaim claim = claim_profile_folder(platform); !claim.go_on) {
    return claim.exit_status;
  }
  std::unique_ptr<Session> session = Session::start(platform);
  if (!session) return 0;
  platform.run();
  session->finish();
  return 0;
}

}  // namespace lumarind
