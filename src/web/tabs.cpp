// The tab list: creating, selecting, closing and re-opening tabs, routing
// addresses to tab kinds, the Kova tab and the watch-party tabs, the chrome's
// mirror of the tabs and the placement of the web views.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "address/address.h"
#include "config/build_settings.h"
#include "input/input.h"
#include "state/chrome.h"
#include "state/notices.h"
#include "url/url.h"
#include "utf8/utf8.h"
#include "web/web.h"

namespace lumarind {

namespace {

// Removes the text-field focus and the overlays, as every tab change does.
void blur_and_reset(Browser& browser) {
  deactivate_field(browser.hwnd, browser.platform.text_fields());
  with_app_state([](AppState& state) { reset_overlays(state); });
}

void clear_home_search(Browser& browser) {
  set_field_text(browser.platform.text_fields(), home_search_field, "");
}

void set_kova_mode(bool on) {
  with_app_state([on](AppState& state) { state.kova_mode = on; });
}

std::optional<std::size_t> first_tab_of_kind(const Browser& browser, TabKind kind) {
  for (std::size_t i = 0; i < browser.tab_list.size(); ++i) {
    if (browser.tab_list[i].kind == kind) return i;
  }
  return std::nullopt;
}

// Ids stay with their tabs while indices shift as tabs are erased, so a tab that must be found
// again after a change is looked up by id. A closed tab's id gives nullopt.
std::optional<std::size_t> index_of_tab(const Browser& browser, std::uint64_t id) {
  for (std::size_t i = 0; i < browser.tab_list.size(); ++i) {
    if (browser.tab_list[i].id == id) return i;
  }
  return std::nullopt;
}

// Adds the tab at the end without selecting it, which is left to the caller. The counter is raised
// before use and never lowered here, so a new tab does not take the id of a closed one.
void append_home_tab(Browser& browser) {
  Tab tab;
  tab.id = ++browser.last_tab_id;
  browser.tab_list.push_back(std::move(tab));
}

// The host of an address as the URL parser serialises it, or empty.
std::string host_of(std::string_view address) {
  const std::optional<url::Url> parsed = url::parse(address);
  if (!parsed) return {};
  return std::string(parsed->hostname());
}

bool is_blank(std::string_view text) {
  const std::string valid = utf8::to_valid(text);
  return utf8::trim_if(valid, is_unicode_white_space).empty();
}

}  // namespace

float content_top() {
  return with_app_state([](AppState& state) { return content_top(state); });
}

// At scale 1.25 a length of 33 is 41.25 and gives 41, while 34 is 42.5 and gives 43.
std::int32_t to_pixels(float length, float scale) {
  return static_cast<std::int32_t>(std::lround(length * scale));
}

bool allowed_for_kind(std::string_view address, TabKind kind) {
  switch (kind) {
    case TabKind::Normal:
      return is_allowed_address(address);
    case TabKind::Kova:
      return is_on_host(address, config::kova_host);
    case TabKind::Party:
      return is_on_host(address, config::party_host);
  }
  // Reached only by a value that is none of the enumerators; such a kind may load nothing.
  return false;
}

bool is_room_invitation(std::string_view address) {
  if (!is_on_host(address, config::party_host)) return false;
  const std::optional<url::Url> parsed = url::parse(address);
  if (!parsed || parsed->has_opaque_path()) return false;
  if (parsed->pathname() != "/") return false;
  if (parsed->fragment()) return false;
  const auto query = parsed->query();
  // The length must be checked as well, since all_of is true for an empty query. Upper-case A to F
  // fails the test below.
  if (!query || query->size() != 40) return false;
  return std::all_of(query->begin(), query->end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string shown_address(TabKind kind, std::string_view address) {
  // A watch-party page's address carries the room code, which is never shown
  // or kept: whatever tab shows that service reports its base address.
  if (kind == TabKind::Party || is_on_host(address, config::party_host)) {
    return std::string(config::party_base);
  }
  return std::string(address);
}

// The page's own address is used only when the web view reports one that the tab's kind may load.
// Otherwise the address stored by navigate stands in, so a foreign or internal page never shows up
// as the tab's address.
std::string current_address(const Tab& tab) {
  if (!tab.web_view) return tab.address;
  const std::optional<std::string> source = tab.web_view->source();
  if (!source || !allowed_for_kind(*source, tab.kind)) return tab.address;
  return shown_address(tab.kind, *source);
}

TabInfo tab_info(const Tab& tab) {
  TabInfo info;
  // A tab without a web view keeps the default summary: no address, no title and no history.
  if (!tab.web_view) return info;
  info.address = current_address(tab);
  info.can_go_back = tab.web_view->can_go_back();
  info.can_go_forward = tab.web_view->can_go_forward();
  info.is_kova = tab.kind == TabKind::Kova;
  info.is_party = tab.kind == TabKind::Party;
  switch (tab.kind) {
    case TabKind::Kova:
      info.title = "KOVA";
      break;
    case TabKind::Party:
      info.title = "Watch Party";
      break;
    case TabKind::Normal: {
      const std::string title = tab.title_cell ? *tab.title_cell : std::string();
      // Uses info.address, which therefore has to be filled in first. An address that does not
      // parse leaves the title empty.
      info.title = is_blank(title) ? host_of(info.address) : title;
      break;
    }
  }
  return info;
}

// The summaries are built before AppState is entered, because tab_info queries the web views, and
// the field is set after it is left.
void sync_tabs(Browser& browser) {
  std::vector<TabInfo> infos;
  infos.reserve(browser.tab_list.size());
  for (const Tab& tab : browser.tab_list) infos.push_back(tab_info(tab));
  const std::size_t active = browser.active < infos.size() ? browser.active : 0;
  // Copied here because infos is moved into the state just below.
  const std::string address = infos.empty() ? std::string() : infos[active].address;

  const bool bar_focused = with_app_state([&](AppState& state) {
    state.tabs = std::move(infos);
    state.active_tab = active;
    return state.focused_field == address_field;
  });
  if (!bar_focused) set_field_text(browser.platform.text_fields(), address_field, address);
  browser.hwnd.invalidate();
}

PixelRect web_view_bounds(const Window& window, float top) {
  return content_bounds(window.client_size(), window.scale(), top, window.is_maximized());
}

void layout_web_views(Browser& browser) {
  struct Layout {
    bool panel_open = false;
    float top = top_chrome_height;
  };
  // Copies out the two values needed, so that no web view or window is called during the access.
  const Layout layout = with_app_state([](AppState& state) {
    return Layout{state.panel.has_value(), content_top(state)};
  });
  Window& window = browser.hwnd;
  const PixelRect bounds = web_view_bounds(window, layout.top);

  for (std::size_t i = 0; i < browser.tab_list.size(); ++i) {
    Tab& tab = browser.tab_list[i];
    if (!tab.web_view) continue;
    const bool active = i == browser.active;
    // A hidden web view keeps its old bounds; it gets current ones when select_tab makes it active
    // and runs this layout again.
    if (active) tab.web_view->set_bounds(bounds);
    tab.web_view->set_visible(active && !layout.panel_open);
  }

  window.invalidate();
  window.paint_now();
  place_active_field(browser.platform.text_fields());
}

void focus_active_content(Browser& browser) {
  Tab& tab = browser.active_tab();
  if (tab.web_view) {
    focus_web_view(*tab.web_view);
  } else {
    browser.hwnd.take_focus();
  }
}

void new_tab(Browser& browser) {
  append_home_tab(browser);
  select_tab(browser, browser.tab_list.size() - 1);
}

// The active index is set before the later steps, as the sync, the layout and the focus all read
// it. Selecting the tab that is already active runs every step again.
void select_tab(Browser& browser, std::size_t index) {
  if (index >= browser.tab_list.size()) return;
  blur_and_reset(browser);
  browser.active = index;
  set_kova_mode(browser.tab_list[index].kind == TabKind::Kova);
  clear_home_search(browser);
  sync_tabs(browser);
  layout_web_views(browser);
  focus_active_content(browser);
}

void close_tab(Browser& browser, std::size_t index) {
  if (index >= browser.tab_list.size()) return;
  // Held as an id because the erase shifts later tabs. With ids 1, 2, 3 and the last one active,
  // closing index 0 leaves id 3 at index 1, where index_of_tab finds it.
  std::uint64_t keep = browser.active_tab().id;

  Tab removed = std::move(browser.tab_list[index]);
  browser.tab_list.erase(browser.tab_list.begin() + static_cast<std::ptrdiff_t>(index));

  if (removed.kind == TabKind::Kova) {
    // The remembered tab may itself have been closed since; the lookup below then fails and a
    // neighbour is selected.
    if (browser.return_tab) keep = *browser.return_tab;
    browser.return_tab.reset();
  }
  // Has to run before the web view is reset, since current_address asks it for its page. The
  // oldest entries are at the front and are dropped first.
  if (removed.kind == TabKind::Normal && removed.web_view) {
    std::string address = current_address(removed);
    if (is_allowed_address(address)) {
      browser.closed_tabs.push_back(std::move(address));
      while (browser.closed_tabs.size() > max_closed_tabs) {
        browser.closed_tabs.erase(browser.closed_tabs.begin());
      }
    }
  }
  removed.web_view.reset();

  // The list never stays empty: active_tab() needs a tab, and size() - 1 below would wrap around
  // at zero.
  if (browser.tab_list.empty()) append_home_tab(browser);
  // Keep `active` valid until the selection below.
  browser.active = std::min(browser.active, browser.tab_list.size() - 1);

  const std::optional<std::size_t> kept = index_of_tab(browser, keep);
  // When the active tab itself was closed, its id is gone and the tab now at its index is taken.
  // Of three tabs, closing index 1 selects the former third, and closing index 2 selects index 1.
  select_tab(browser, kept ? *kept : std::min(index, browser.tab_list.size() - 1));
}

bool navigate(Browser& browser, std::string_view address, TabKind kind) {
  if (!allowed_for_kind(address, kind)) {
    show_notice(browser, notices::address_not_allowed);
    return false;
  }
  blur_and_reset(browser);

  // A tab without a web view is reused whatever its kind.
  if (browser.active_tab().web_view && browser.active_tab().kind != kind) new_tab(browser);

  // Fetched only now, because new_tab changes which tab is active.
  Tab& tab = browser.active_tab();
  if (tab.web_view) {
    if (!load_address(*tab.web_view, address)) {
      show_notice(browser, notices::load_failed);
      return false;
    }
  } else {
    std::unique_ptr<WebView> created = create_web_view(browser, kind, tab.title_cell, address);
    // create_web_view has already reported the failure, so no notice is raised here. The tab keeps
    // its kind and stored address.
    if (!created) return false;
    browser.active_tab().web_view = std::move(created);
  }

  Tab& shown = browser.active_tab();
  shown.kind = kind;
  // A room invitation's code is not stored, only the base address.
  shown.address = kind == TabKind::Party ? std::string(config::party_base) : std::string(address);
  // Needed even after new_tab, whose select_tab set the mode from the kind the tab had before this
  // navigation.
  set_kova_mode(kind == TabKind::Kova);
  clear_home_search(browser);
  sync_tabs(browser);
  layout_web_views(browser);
  focus_active_content(browser);
  return true;
}

void open_watch_party(Browser& browser) {
  if (const std::optional<std::size_t> party = first_tab_of_kind(browser, TabKind::Party)) {
    select_tab(browser, *party);
    return;
  }
  // The fresh tab has no web view, so navigate fills it instead of opening another.
  new_tab(browser);
  navigate(browser, config::party_base, TabKind::Party);
}

void open_address(Browser& browser, std::string_view address) {
  if (!is_on_host(address, config::party_host)) {
    navigate(browser, address, TabKind::Normal);
    return;
  }
  if (is_room_invitation(address)) {
    new_tab(browser);
    navigate(browser, address, TabKind::Party);
    return;
  }
  // Any other address on the watch-party host is dropped in favour of the base address or the tab
  // already open.
  open_watch_party(browser);
}

void reopen_closed_tab(Browser& browser) {
  if (browser.closed_tabs.empty()) return;
  // Moved out first, since pop_back destroys the stored string.
  const std::string address = std::move(browser.closed_tabs.back());
  browser.closed_tabs.pop_back();
  new_tab(browser);
  open_address(browser, address);
}

void open_kova(Browser& browser, std::string_view address) {
  if (!is_on_host(address, config::kova_host)) return;
  // Not updated when the Kova tab is already active, so the tab to return to is kept while moving
  // between Kova addresses.
  if (browser.active_tab().kind != TabKind::Kova) browser.return_tab = browser.active_tab().id;

  if (const std::optional<std::size_t> kova = first_tab_of_kind(browser, TabKind::Kova)) {
    select_tab(browser, *kova);
    // The base address only brings the existing tab forward and leaves its current page alone.
    if (address == config::kova_base) return;
    navigate(browser, address, TabKind::Kova);
    return;
  }
  new_tab(browser);
  navigate(browser, address, TabKind::Kova);
}

// close_tab then selects the tab that open_kova remembered, if it still exists.
void leave_kova(Browser& browser) {
  if (browser.active_tab().kind == TabKind::Kova) close_tab(browser, browser.active);
}

}  // namespace lumarind
