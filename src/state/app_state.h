// The two records that hold all mutable state of the browser: `AppState`,
// everything the chrome paints and input reads, reachable from anywhere on the
// user-interface thread through `with_app_state`; and `Browser`, the window and
// the web content, owned by the main loop and passed by reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bookmarks/bookmarks.h"
#include "platform/platform.h"
#include "preferences/preferences.h"
#include "raster/canvas.h"
#include "state/command.h"
#include "state/panel.h"
#include "waves/waves.h"

namespace lumarind {

inline constexpr std::size_t field_count = text_field_count;
// Text fields by index.
inline constexpr std::size_t address_field = 0;
inline constexpr std::size_t home_search_field = 1;
inline constexpr std::size_t panel_field = 2;
inline constexpr std::size_t shortcut_address_field = 3;
inline constexpr std::size_t scratchpad_field = 4;

inline constexpr std::size_t dock_item_count = 8;
inline constexpr std::size_t max_closed_tabs = 12;
inline constexpr float initial_wave_time = 5.25f;

// The transient status message.
struct Notice {
  Instant shown_at{};
  std::string text;
};
inline constexpr Duration notice_lifetime = std::chrono::milliseconds(2250);

// A clickable area of the last painted frame, in layout units.
struct HitRegion {
  float x = 0, y = 0, width = 0, height = 0;
  Command command;

  bool contains(float px, float py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
  }
};

// The command of the top-most region containing the point (layout units);
// later regions lie on top.
Command command_at(const std::vector<HitRegion>& regions, float x, float y);

enum class TabKind : std::uint8_t { Normal = 0, Kova = 1, Party = 2 };
inline constexpr std::size_t tab_kind_count = 3;

// What the chrome shows of a tab.
struct TabInfo {
  std::string title;
  std::string address;  // empty for a home tab
  bool can_go_back = false;
  bool can_go_forward = false;
  bool is_kova = false;
  bool is_party = false;
  bool operator==(const TabInfo&) const = default;
};

struct AppState {
  AppState() = default;
  // A fresh state around a canvas already made (its caches kept).
  explicit AppState(Canvas made) : canvas(std::move(made)) {}

  std::optional<std::size_t> focused_field;
  std::optional<Panel> panel;
  Canvas canvas;
  WaveState waves;
  Preferences preferences;
  std::vector<Bookmark> bookmarks;
  std::vector<TabInfo> tabs = std::vector<TabInfo>(1);
  std::vector<HitRegion> hit_regions;
  std::array<std::string, field_count> field_texts;
  std::vector<float> tile_hover;
  std::string track_name;
  std::optional<Notice> notice;
  Command hover;
  Command pressed;
  Command keyboard_focus;
  // Start-up stamps the three clocks with the platform's first reading.
  Instant waves_tick{};
  Instant frame_tick{};
  Instant panel_opened_at{};
  Duration stopwatch_elapsed{};
  std::optional<Instant> stopwatch_started;
  std::optional<Instant> orbit_started;
  std::size_t active_tab = 0;
  Rect panel_rect;
  std::size_t list_page = 0;
  std::size_t list_page_size = 1;
  std::size_t list_page_count = 1;
  std::size_t shortcut_scroll = 0;
  std::size_t shortcuts_per_row = 1;
  std::array<float, dock_item_count> dock_reveal{};
  std::array<std::optional<Rect>, field_count> field_slots;
  float scale = 1.0f;
  float layout_width = 880.0f;
  float layout_height = 580.0f;
  float wave_time = initial_wave_time;
  std::uint32_t orbit_hits = 0;
  std::uint32_t track_position_ms = 0;
  std::uint32_t track_length_ms = 0;
  bool zoomed = false;
  bool kova_mode = false;
  bool motion_enabled = true;
  bool playing = false;

  // The tab whose summary the chrome shows as active.
  const TabInfo& active_tab_info() const {
    static const TabInfo none;
    if (tabs.empty()) return none;
    return tabs[active_tab < tabs.size() ? active_tab : 0];
  }
  // The active tab shows the home page exactly when it has no address.
  bool home_is_showing() const { return active_tab_info().address.empty(); }
};

// Runs `action` with exclusive access to this thread's AppState, created with
// the defaults on first use. The access lasts for the call only; an access
// from inside another (directly, or through a call that re-enters the core)
// is a programming error and stops the program, as does one after the
// thread's storage is gone.
template <typename Action>
decltype(auto) with_app_state(Action&& action);

// The largest shortcut_scroll: the first tile of the last full row of
// shortcuts, 0 while they all fit in one row.
std::size_t max_shortcut_scroll(const AppState& state);

// Drops the panel, the hover, press and keyboard-focus marks, a running Orbit
// game, the list page and the notice; leaves fields, tabs and persisted data.
void reset_overlays(AppState& state);

// Replaces the notice by `text`, shown from `now`.
void post_notice(AppState& state, std::string text, Instant now);

// Whether the notice still shows at `now`: it is younger than its lifetime.
bool notice_showing(const AppState& state, Instant now);

// Raises `text` as the notice from the clock's current reading, in one
// AppState access.
void show_notice(const Clock& clock, std::string_view text);

// Loads preferences and bookmarks from the profile; motion follows the loaded
// preference only where the system allows animations.
void load_persisted(AppState& state, const std::filesystem::path& profile, bool system_animations);

// A user-data folder for the web views of one tab kind.
struct WebContext {
  std::filesystem::path user_data_folder;
  std::vector<std::string> custom_schemes;  // always empty
};

struct Tab {
  std::string address;                // last address requested
  std::unique_ptr<WebView> web_view;  // none for a home tab
  // Written by the web view's title handler, read when the tabs are mirrored.
  std::shared_ptr<std::string> title_cell = std::make_shared<std::string>();
  std::uint64_t id = 0;
  TabKind kind = TabKind::Normal;

  bool is_home() const { return web_view == nullptr; }
};

// Maps a key pressed inside a page to a command (the browser's shortcut
// table); `menu_key_down` is the page's report of Alt, none when unknown.
using AcceleratorKeyMap =
    std::function<std::optional<Command>(Key key, std::optional<bool> menu_key_down)>;

struct Browser {
  Browser(Platform& services, Window& window) : hwnd(window), platform(services) {}

  Window& hwnd;
  Platform& platform;  // the services behind the window
  // The keys the web views take from their pages; without a map none is taken.
  AcceleratorKeyMap accelerator_keys;
  std::optional<std::uint64_t> return_tab;
  std::vector<Tab> tab_list;
  std::vector<std::string> closed_tabs;  // oldest first, at most 12
  // The arguments later starts on the profile handed over, oldest first,
  // each taken by one MSG_HANDED_OVER.
  std::deque<std::optional<std::string>> handed_over;
  std::filesystem::path profile_dir;
  std::array<WebContext, tab_kind_count> web_contexts;
  Instant music_polled_at{};
  std::size_t active = 0;
  std::uint64_t last_tab_id = 1;
  bool smoke = false;
  bool system_animations = true;

  Tab& active_tab() { return tab_list[active]; }
  const Tab& active_tab() const { return tab_list[active]; }
};

// Raises `text` as the notice now.
void show_notice(const Browser& browser, std::string_view text);

// A Browser with one home tab (id 1) and the web contexts of the profile:
// the folder itself, "KOVA" and "KOVA-Watch-Party".
Browser make_browser(const std::filesystem::path& profile_dir, Platform& platform, Window& window);

// --- implementation of with_app_state ---

namespace state_detail {
struct Access {
  Access();
  ~Access();
  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;
  AppState& state;
};
}  // namespace state_detail

template <typename Action>
decltype(auto) with_app_state(Action&& action) {
  state_detail::Access access;
  return std::forward<Action>(action)(access.state);
}

}  // namespace lumarind
