/*
 * Builds JSON snapshots of a headless browser from two sources: the app state, reached through
 * with_app_state, and the session's Browser and Window. state_json fills most keys inside the
 * with_app_state callback, using the small helpers above it, and adds the last message box and the
 * window once the callback is done. Each function that takes a session accepts null and then falls
 * back to nulls, empty lists, false or the app state's own value. page_json reads just the
 * HeadlessWebView that active_web_view finds. Json keeps insertion order, so reordering
 * assignments reorders the output.
 */
#include "snapshot.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "state/app_state.h"
#include "ui/tool_text.h"
#include "web/web.h"

namespace lumarind::scenario {
namespace {

// There is no default case: Normal breaks out to the final return, which also catches a value
// outside the listed kinds.
std::string tab_kind_name(TabKind kind) {
  switch (kind) {
    case TabKind::Kova:
      return "kova";
    case TabKind::Party:
      return "party";
    case TabKind::Normal:
      break;
  }
  return "normal";
}

Json tabs_json(const AppState& state, const Browser* browser) {
  Json tabs = Json::array();
  if (browser == nullptr) return tabs;
  for (std::size_t i = 0; i < browser->tab_list.size(); ++i) {
    const Tab& tab = browser->tab_list[i];
    // The state's list may be shorter than the browser's. With three tabs and two infos, the third
    // tab is printed with a default TabInfo instead of reading past the end.
    const TabInfo info = i < state.tabs.size() ? state.tabs[i] : TabInfo{};
    tabs.push_back(Json{{"id", tab.id},
                        {"kind", tab_kind_name(tab.kind)},
                        {"title", info.title},
                        {"address", info.address},
                        {"web", !tab.is_home()},
                        {"back", info.can_go_back},
                        {"forward", info.can_go_forward}});
  }
  return tabs;
}

Json panel_json(const AppState& state) {
  if (!state.panel) return nullptr;
  std::string name(panel_name(state.panel->kind));
  // The suffix tells which entry the shortcut editor holds: an editing value of 2 appends ":2".
  // Without a value the bare panel name is printed.
  if (state.panel->kind == PanelKind::ShortcutEditor && state.panel->editing) {
    name += ":" + std::to_string(*state.panel->editing);
  }
  return name;
}

Json visible_web_view_json(const HeadlessPlatform& platform, const Browser* browser) {
  if (browser == nullptr) return nullptr;
  Json visible = nullptr;
  for (const Tab& tab : browser->tab_list) {
    const auto* view = dynamic_cast<const HeadlessWebView*>(tab.web_view.get());
    // The null check matters because a tab without a headless view yields null here, which would
    // equal a null visible_web_view() and be reported as visible.
    if (view != nullptr && view == platform.visible_web_view()) visible = tab.id;
  }
  return visible;
}

// A length in layout units: a whole number prints as an integer.
Json layout_json(float value) {
  // Casting to an integer and back tests for a fraction: 40.0 survives and prints as 40, while
  // 40.5 becomes 40, differs, and stays a float.
  const auto whole = static_cast<std::int64_t>(value);
  return static_cast<float>(whole) == value ? Json(whole) : Json(value);
}

Json preferences_json(const Preferences& preferences) {
  Json links = Json::array();
  for (const Shortcut& s : preferences.links) links.push_back(Json::array({s.name, s.address}));
  return Json{{"links", links},
              {"motion", preferences.motion},
              {"notes", preferences.notes},
              {"orbit", preferences.orbit},
              {"theme", preferences.theme}};
}

}  // namespace

Json state_json(HeadlessPlatform& platform, Session* session) {
  // Read once, so the notice and the stopwatch below are judged at the same instant.
  const Instant now = platform.now();
  const Browser* browser = session != nullptr ? &session->browser() : nullptr;
  Json out = Json::object();
  with_app_state([&](AppState& state) {
    out["tabs"] = tabs_json(state, browser);
    // The browser's own index wins; the state's copy is used when there is no session.
    out["active"] = browser != nullptr ? browser->active : state.active_tab;
    out["panel"] = panel_json(state);
    out["focused_field"] = state.focused_field ? Json(*state.focused_field) : Json(nullptr);
    Json fields = Json::array();
    for (const std::string& text : state.field_texts) fields.push_back(text);
    out["fields"] = fields;
    out["notice"] = notice_showing(state, now) ? Json(state.notice->text) : Json(nullptr);
    out["kova_mode"] = state.kova_mode;
    out["content_top"] = layout_json(content_top(state));
    out["visible_web_view"] = visible_web_view_json(platform, browser);
    out["closed_tabs"] = browser != nullptr ? Json(browser->closed_tabs) : Json::array();
    out["return_tab"] =
        browser != nullptr && browser->return_tab ? Json(*browser->return_tab) : Json(nullptr);
    out["keyboard_focus"] = describe(state.keyboard_focus);
    out["hover"] = describe(state.hover);
    Json bookmarks = Json::array();
    for (const Bookmark& b : state.bookmarks)
      bookmarks.push_back(Json::array({b.title, b.address}));
    out["bookmarks"] = bookmarks;
    out["preferences"] = preferences_json(state.preferences);
    out["motion_enabled"] = state.motion_enabled;
    out["list_page"] = state.list_page;
    out["list_page_count"] = state.list_page_count;
    out["shortcut_scroll"] = state.shortcut_scroll;
    out["music"] = Json{{"track", state.track_name},
                        {"length_ms", state.track_length_ms},
                        {"position_ms", state.track_position_ms},
                        {"playing", state.playing}};
    out["stopwatch_ms"] = stopwatch_ms(state.stopwatch_elapsed, state.stopwatch_started, now);
    out["orbit"] = Json{{"running", state.orbit_started.has_value()}, {"hits", state.orbit_hits}};
  });
  const auto& boxes = platform.message_boxes();
  // Only the newest box is reported, and the empty check must come first because back() needs an
  // element.
  out["message_box"] = boxes.empty() ? Json(nullptr) : Json(boxes.back().text);
  out["window"] = window_json(platform, session);
  return out;
}

Json window_json(const HeadlessPlatform& platform, Session* session) {
  // The session is asked for its window only while the platform still has one. Otherwise both
  // flags below are false, and "closed" depends on the platform alone, not on the session.
  const Window* window = session != nullptr && platform.has_window() ? &session->window() : nullptr;
  return Json{{"minimized", window != nullptr && window->is_minimized()},
              {"maximized", window != nullptr && window->is_maximized()},
              {"closed", !platform.has_window()}};
}

HeadlessWebView* active_web_view(Session* session) {
  if (session == nullptr) return nullptr;
  // A dynamic_cast of a null pointer gives null, so a tab with no web view and one with another
  // kind of view both end as null.
  return dynamic_cast<HeadlessWebView*>(session->browser().active_tab().web_view.get());
}

Json page_json(Session* session) {
  const HeadlessWebView* view = active_web_view(session);
  if (view == nullptr) return nullptr;
  Json history = Json::array();
  for (const auto& entry : view->history()) history.push_back(entry.uri);
  const std::optional<std::string> source = view->source();
  return Json{{"source", source ? Json(*source) : Json(nullptr)},
              {"history", history},
              {"index", view->history_index()},
              {"cancelled", view->cancelled()},
              {"opened_windows", view->opened_windows()},
              {"downloads", view->downloads()}};
}

}  // namespace lumarind::scenario
