/*
 * Keeps one AppState per thread, created on first use and lent out through Access to one holder at
 * a time. The other functions work on a state or browser passed to them: hit testing, scroll
 * limits, overlay resets, timed notices, loading saved data and setting up a new browser.
 */
#include "state/app_state.h"

#include "invariant/invariant.h"

namespace lumarind {

namespace {

// The per-thread record and the flag that guards its access. The flags are
// trivially destructible, so they stay readable while the thread's other
// storage is being torn down.
struct Slot {
  std::unique_ptr<AppState> state;
  ~Slot();
};

thread_local bool in_use = false;
thread_local bool torn_down = false;
thread_local Slot slot;

// This body runs before the state member is destroyed, so an access made during the AppState's own
// destruction is already reported.
Slot::~Slot() { torn_down = true; }

}  // namespace

namespace state_detail {

static AppState& acquire() {
  if (torn_down) internal_error("application state used after the thread ended");
  if (in_use) internal_error("nested access to the application state");
  // Set before the state is built, so a constructor that reached back for the state would count as
  // nested access.
  in_use = true;
  if (!slot.state) slot.state = std::make_unique<AppState>();
  return *slot.state;
}

Access::Access() : state(acquire()) {}
Access::~Access() { in_use = false; }

}  // namespace state_detail

Command command_at(const std::vector<HitRegion>& regions, float x, float y) {
  // Searches from the back, so where regions overlap the one added last wins. A miss returns a
  // default Command.
  for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
    if (region->contains(x, y)) return region->command;
  }
  return {};
}

std::size_t max_shortcut_scroll(const AppState& state) {
  const std::size_t count = state.preferences.links.size();
  // The comparison keeps the unsigned subtraction from wrapping: 10 links at 8 per row give 2,
  // while 5 links give 0.
  return count > state.shortcuts_per_row ? count - state.shortcuts_per_row : 0;
}

void reset_overlays(AppState& state) {
  state.panel.reset();
  state.hover = {};
  state.pressed = {};
  state.keyboard_focus = {};
  state.orbit_started.reset();
  state.list_page = 0;
  state.notice.reset();
}

void post_notice(AppState& state, std::string text, Instant now) {
  state.notice = Notice{now, std::move(text)};
}

bool notice_showing(const AppState& state, Instant now) {
  // The comparison is strict, so a notice is gone once its age equals notice_lifetime.
  return state.notice && now - state.notice->shown_at < notice_lifetime;
}

void show_notice(const Clock& clock, std::string_view text) {
  // The clock is read before the state is borrowed, keeping that call outside the exclusive
  // access.
  const Instant now = clock.now();
  with_app_state([&](AppState& state) { post_notice(state, std::string(text), now); });
}

void show_notice(const Browser& browser, std::string_view text) {
  show_notice(browser.platform.clock(), text);
}

void load_persisted(AppState& state, const std::filesystem::path& profile, bool system_animations) {
  state.preferences = load_preferences(profile);
  state.bookmarks = load_bookmarks(profile);
  // Motion needs both the system setting and the user's preference, so the preferences must be
  // loaded first.
  state.motion_enabled = system_animations && state.preferences.motion;
}

Browser make_browser(const std::filesystem::path& profile_dir, Platform& platform, Window& window) {
  Browser browser(platform, window);
  browser.tab_list.emplace_back();
  browser.tab_list.back().id = 1;
  browser.profile_dir = profile_dir;
  // Normal tabs use the profile folder itself; the other two kinds get subfolders of it, which
  // keeps their web data apart.
  browser.web_contexts[static_cast<std::size_t>(TabKind::Normal)].user_data_folder = profile_dir;
  browser.web_contexts[static_cast<std::size_t>(TabKind::Kova)].user_data_folder =
      profile_dir / "KOVA";
  browser.web_contexts[static_cast<std::size_t>(TabKind::Party)].user_data_folder =
      profile_dir / "KOVA-Watch-Party";
  return browser;
}

}  // namespace lumarind
