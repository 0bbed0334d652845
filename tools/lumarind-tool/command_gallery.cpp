// `lumarind-tool gallery DIR [SCENE...]`: paints every screen worth looking at
// after a change of the chrome (or only the scenes named) into DIR, one PNG
// per scene, each built directly from an AppState.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "config/build_settings.h"
#include "png/png.h"
#include "state/app_state.h"
#include "ui/frame.h"

namespace lumarind::tool {
namespace {

// Every scene is painted at this clock reading; the painter's other clocks
// are set relative to it.
const Instant scene_now = Instant{} + std::chrono::seconds(1000);

// Gives the clock reading that lies the given seconds before the scene, cut to the clock's own
// resolution. As scene_now is 1000 s, before_now(0.6) is 999.4 s.
Instant before_now(double seconds) {
  return scene_now - std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// Tuesday, 4 March, 9:05 in the morning.
constexpr LocalTime scene_time{2025, 3, 4, 2, 9, 5, 0};

// One picture. The name serves both as the file name and as the argument that selects the scene.
// setup changes a fresh base state just before painting. The scene list fills the fields by
// position, so their order matters; a scene that gives no size gets 1170 by 800 at scale 1.
struct Scene {
  std::string name;
  std::function<void(AppState&)> setup;
  std::uint32_t width = 1170;
  std::uint32_t height = 800;
  float scale = 1;
};

TabInfo web_tab(std::string title, std::string address) {
  TabInfo tab;
  tab.title = std::move(title);
  tab.address = std::move(address);
  // A default TabInfo is a home tab; a web tab here also has a page to go back to.
  tab.can_go_back = true;
  return tab;
}

// A settled chrome: animations at their targets, a panel long open.
AppState base_state() {
  AppState state;
  state.motion_enabled = false;
  // The previous frame lies 16 ms back, about one frame at 60 a second.
  state.frame_tick = before_now(0.016);
  state.waves_tick = before_now(0.016);
  state.panel_opened_at = before_now(2);
  // Scenes refer to these by index: 0 is the home tab, 1 is GitHub and 2 is the release notes. A
  // change of order here also changes what those scenes show.
  state.tabs = {TabInfo{}, web_tab("GitHub", std::string(config::shortcut_github)),
                web_tab("Lumarind release notes", "https://notes.example.com/lumarind")};
  return state;
}

// editing is the index of the shortcut being edited in preferences.links; it stays empty for a
// panel that edits none.
void open(AppState& state, PanelKind kind, std::optional<std::size_t> editing = {}) {
  state.panel = Panel{kind, editing};
}

void add_bookmarks(AppState& state, std::size_t count) {
  const char* titles[] = {"Field notes",    "Rust by Example", "Weather radar", "Train timetable",
                          "Recipe: dal",    "Photo archive",   "Team calendar", "Bike routes",
                          "Reading list",   "Local library",   "Tax office",    "Concert tickets",
                          "Garden planner", "Language course", "Flight tracker"};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string title = titles[i % std::size(titles)];
    state.bookmarks.push_back(
        {title, "https://site" + std::to_string(i + 1) + ".example.org/" + std::to_string(i)});
  }
}

// Tops the list up to total and does not add that many: with 5 links present and a total of 12 it
// adds 7. If there are already enough, nothing changes. i counts the added links only, so the
// first one is Mail at app0.example.net whatever was there before.
void add_shortcuts(AppState& state, std::size_t total) {
  const char* names[] = {"Mail", "Maps", "News", "Docs", "Photos", "Music", "Shop", "Wiki"};
  for (std::size_t i = 0; state.preferences.links.size() < total; ++i) {
    const std::string name = names[i % std::size(names)];
    state.preferences.links.push_back({name, "https://" +
                                                 std::string(name == "Music" ? "tunes" : "app") +
                                                 std::to_string(i) + ".example.net/"});
  }
}

// Builds the list without running any setup; each lambda waits until its scene is painted. Names
// have to differ, because two equal ones would write to the same PNG. The order here is also the
// order of painting.
std::vector<Scene> scenes() {
  std::vector<Scene> list;
  const char* themes[] = {"violet", "ocean", "jade", "ember", "rose"};
  for (std::uint32_t i = 0; i < std::size(themes); ++i) {
    // i is captured by value because the lambda runs long after this loop has ended. It is the
    // theme's index, so the order of the names above must match that of the themes.
    list.push_back(
        {std::string("home-") + themes[i], [i](AppState& state) { state.preferences.theme = i; }});
  }
  list.push_back({"home-620x465", [](AppState&) {}, 620, 465});
  // The size grows with the scale: 1755 / 1.5 and 2340 / 2 are both 1170, and the heights both
  // come to 800. These two scenes therefore show the default layout at a higher pixel density.
  list.push_back({"home-scale-1.5", [](AppState&) {}, 1755, 1200, 1.5f});
  list.push_back({"home-scale-2", [](AppState&) {}, 2340, 1600, 2});
  list.push_back({"home-12-shortcuts-scrolled-3", [](AppState& state) {
                    add_shortcuts(state, 12);
                    state.shortcut_scroll = 3;
                  }});

  list.push_back({"panel-appearance", [](AppState& state) { open(state, PanelKind::Appearance); }});
  list.push_back({"panel-tools", [](AppState& state) { open(state, PanelKind::Tools); }});
  list.push_back({"panel-music", [](AppState& state) { open(state, PanelKind::Music); }});
  list.push_back({"panel-orbit", [](AppState& state) {
                    // The running orbit scene further down uses the same value, so the two
                    // pictures differ only by the game's progress.
                    state.preferences.orbit = 14;
                    open(state, PanelKind::Orbit);
                  }});
  list.push_back({"panel-bookmarks", [](AppState& state) {
                    add_bookmarks(state, 4);
                    open(state, PanelKind::Bookmarks);
                  }});
  list.push_back({"panel-quick-switch", [](AppState& state) {
                    add_bookmarks(state, 2);
                    open(state, PanelKind::QuickSwitch);
                  }});
  list.push_back(
      {"panel-shortcut-editor", [](AppState& state) { open(state, PanelKind::ShortcutEditor); }});
  list.push_back({"panel-keyboard-shortcuts",
                  [](AppState& state) { open(state, PanelKind::KeyboardShortcuts); }});
  list.push_back({"panel-scratchpad", [](AppState& state) {
                    // The text mixes both kinds of line ending, an empty line and one line far
                    // longer than the rest, so that breaking and wrapping are seen together.
                    state.field_texts[scratchpad_field] =
                        "Groceries\r\n- lentils, rice, ginger\n- oat milk\n\nCall the bike shop "
                        "about the rear wheel before Friday, and ask whether they also have the "
                        "wider tyres in stock\nBook train for the 14th";
                    open(state, PanelKind::Scratchpad);
                  }});
  list.push_back({"panel-stopwatch", [](AppState& state) { open(state, PanelKind::Stopwatch); }});

  list.push_back({"bookmarks-13-page-1", [](AppState& state) {
                    add_bookmarks(state, 13);
                    open(state, PanelKind::Bookmarks);
                  }});
  list.push_back({"bookmarks-13-page-3", [](AppState& state) {
                    add_bookmarks(state, 13);
                    open(state, PanelKind::Bookmarks);
                    // Pages count from zero, so 2 is the third page. The scene before leaves the
                    // default and shows the first.
                    state.list_page = 2;
                  }});
  // The query occurs inside the tab title GitHub and, in another case, at the start of the added
  // bookmark. None of the three filler bookmarks contains it, so the list shows a match of each
  // kind and leaves the fillers out.
  list.push_back(
      {"quick-switch-hub", [](AppState& state) {
         add_bookmarks(state, 3);
         state.bookmarks.push_back({"Hub of mountain huts", "https://huts.example.org/"});
         state.field_texts[panel_field] = "hub";
         open(state, PanelKind::QuickSwitch);
       }});
  list.push_back({"quick-switch-no-match", [](AppState& state) {
                    // No title or address in the base state contains this text, and no bookmarks
                    // are added.
                    state.field_texts[panel_field] = "zebra crossing";
                    open(state, PanelKind::QuickSwitch);
                  }});

  list.push_back({"strip-10-tabs-700-active-8",
                  [](AppState& state) {
                    // Removes the three base tabs, so that the strip holds exactly ten and the
                    // indices below count from the first of them.
                    state.tabs.clear();
                    const char* titles[] = {"Inbox",  "Weather", "GitHub", "Docs",   "Radio",
                                            "Recipe", "Maps",    "Search", "Videos", "Notes"};
                    for (std::size_t i = 0; i < std::size(titles); ++i) {
                      state.tabs.push_back(web_tab(
                          titles[i], "https://" + std::string(titles[i]) + ".example.com/"));
                    }
                    // The loop gave each tab an address made from its title. These two get the
                    // real shortcut addresses instead, index 2 being GitHub and index 8 Videos.
                    state.tabs[2].address = config::shortcut_github;
                    state.tabs[8].address = config::shortcut_youtube;
                    state.active_tab = 8;
                    // Setting active_tab does not fill the address bar, so a scene with an active
                    // web tab copies the address itself.
                    state.field_texts[address_field] = state.tabs[8].address;
                  },
                  700, 465});
  list.push_back({"kova-strip-lit", [](AppState& state) {
                    TabInfo kova = web_tab("KOVA", std::string(config::kova_base));
                    kova.is_kova = true;
                    state.tabs.push_back(kova);
                    // The new tab is the last one: with the three base tabs before it, the index
                    // is 3. It has to be computed after the push.
                    state.active_tab = state.tabs.size() - 1;
                    state.kova_mode = true;
                    state.hover = Command::of(CommandKind::LeaveKova);
                  }});
  list.push_back({"notice-over-web-tab", [](AppState& state) {
                    state.active_tab = 2;
                    state.field_texts[address_field] = state.tabs[2].address;
                    // The bookmark has the address of the active tab, so the page counts as saved,
                    // in keeping with the notice.
                    state.bookmarks.push_back({"Release notes", state.tabs[2].address});
                    // The notice was posted 0.6 s before the painted instant, so it is caught
                    // partway through its time on screen.
                    post_notice(state, "Bookmark saved", before_now(0.6));
                  }});
  list.push_back({"focus-marker-new-tab", [](AppState& state) {
                    state.keyboard_focus = Command::of(CommandKind::NewTab);
                  }});
  list.push_back({"shortcut-editor-editing", [](AppState& state) {
                    // The link at index 1 supplies both field texts, and the same index goes to
                    // open() below, so the fields and the edited shortcut agree. at() throws if
                    // the preset links number fewer than two, where plain indexing would read past
                    // the end.
                    const Shortcut& shortcut = state.preferences.links.at(1);
                    state.field_texts[panel_field] = shortcut.name;
                    state.field_texts[shortcut_address_field] = shortcut.address;
                    open(state, PanelKind::ShortcutEditor, 1);
                  }});
  list.push_back({"music-185s-track-at-61.5s", [](AppState& state) {
                    state.track_name = "Harbour lights (live).mp3";
                    state.track_length_ms = 185'000;
                    // 61.5 s of 185 s is about 33 percent, so the progress shows a third of the
                    // track played, at 1:01 of 3:05.
                    state.track_position_ms = 61'500;
                    state.playing = true;
                    open(state, PanelKind::Music);
                  }});
  list.push_back({"orbit-running-3-hits", [](AppState& state) {
                    state.preferences.orbit = 14;
                    open(state, PanelKind::Orbit);
                    // The game started at 995.8 s, 4.2 s before the painted instant.
                    state.orbit_started = before_now(4.2);
                    state.orbit_hits = 3;
                  }});
  list.push_back({"stopwatch-61.234s", [](AppState& state) {
                    // 61234 ms is 1 minute, 1 second and 234 thousandths, a value that puts
                    // something in the minutes, the seconds and the fraction.
                    state.stopwatch_elapsed = std::chrono::milliseconds(61'234);
                    open(state, PanelKind::Stopwatch);
                  }});
  return list;
}

// The scenes named in `names`, in the gallery's order, or all of them when
// none is named; nothing when a name is unknown.
std::optional<std::vector<Scene>> chosen_scenes(std::span<const std::string> names) {
  std::vector<Scene> all = scenes();
  if (names.empty()) return all;
  // All names are checked before anything is painted, so one mistyped name stops the run instead
  // of leaving half the pictures done.
  for (const std::string& name : names) {
    const bool known =
        std::any_of(all.begin(), all.end(), [&](const Scene& scene) { return scene.name == name; });
    if (!known) {
      std::cerr << "lumarind-tool gallery: no scene named '" << name << "'\n";
      return std::nullopt;
    }
  }
  // Removing from the full list, rather than looking names up one by one, keeps the gallery's
  // order. It also means that a name given twice is painted once.
  std::erase_if(all, [&](const Scene& scene) {
    return std::find(names.begin(), names.end(), scene.name) == names.end();
  });
  return all;
}

int run_gallery(const Args& args) {
  if (args.empty()) {
    std::cerr << "usage: lumarind-tool gallery DIR [SCENE...]\n";
    return 2;
  }
  // Skips the folder. With no further argument the span is empty, which selects every scene. The
  // check above guarantees at least one argument, as subspan(1) requires.
  const auto chosen = chosen_scenes(std::span(args).subspan(1));
  if (!chosen) return 2;
  const std::filesystem::path dir = args[0];
  std::error_code error;
  // The error code is tested and not the return value, which is also false when the folder already
  // exists.
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::cerr << "lumarind-tool gallery: could not create " << dir.string() << '\n';
    return 1;
  }

  AppState state = base_state();  // one canvas, so the caches are shared
  int status = 0;
  for (const Scene& scene : *chosen) {
    // Each scene starts from a new base state so that tabs, fields or panels set by one do not
    // show up in the next. Only the canvas is carried over: it is swapped into the new state
    // before that state replaces the old one.
    AppState fresh = base_state();
    std::swap(fresh.canvas, state.canvas);
    state = std::move(fresh);
    scene.setup(state);
    paint_frame(state, scene.width, scene.height, scene.scale, scene_now, scene_time);
    const std::string path = (dir / (scene.name + ".png")).string();
    // The picture has to be written before the next pass, which paints over the same canvas.
    if (!write_png(path, state.canvas)) {
      std::cerr << "lumarind-tool gallery: could not write " << path << '\n';
      // A failed write is remembered in the exit status, but the remaining scenes are still
      // painted. A later success does not reset it.
      status = 1;
      continue;
    }
    std::cout << path << '\n';
  }
  return status;
}

const Register gallery_command("gallery",
                               "DIR [SCENE...]  paint every chrome scene (or those named) to "
                               "DIR/SCENE.png",
                               run_gallery);

}  // namespace
}  // namespace lumarind::tool
