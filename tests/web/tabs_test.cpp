/*
 * Runs the tab functions against the headless platform and compares three views of the result: the
 * Browser record, the tab list mirrored into the app state, and what the platform shows or
 * focuses. Each test starts from the single home tab that the fixture makes, with id 1 at index 0.
 * Navigation only requests a page; it commits and reports back during settle(), so tests settle
 * before they rely on the page's own address, title or history. Ids grow and stay with a tab,
 * while indices shift when a tab closes, so expectations differ by which one they name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace lumarind::testing_web {
namespace {

using TabsTest = WebFixture;

// The fixture's tab has id 1, so two more give ids 1 to 3, and the newest is active at index 2. A
// home tab has no page to focus, so the main window holds the focus.
TEST_F(TabsTest, NewTabsTakeGrowingIdsAndBecomeActive) {
  new_tab(*browser);
  new_tab(*browser);
  EXPECT_EQ(tab_ids(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(browser->active, 2u);
  EXPECT_EQ(mirrored_tabs().size(), 3u);
  EXPECT_EQ(with_app_state([](AppState& s) { return s.active_tab; }), 2u);
  EXPECT_EQ(platform.focus_holder(), FocusHolder::MainWindow);
}

// With two tabs the valid indices are 0 and 1, so 2 is the first one past the end.
TEST_F(TabsTest, IndicesPastTheEndAreIgnored) {
  new_tab(*browser);
  select_tab(*browser, 2);
  close_tab(*browser, 7);
  EXPECT_EQ(tab_ids(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(browser->active, 1u);
}

// The expected tab is given by id because closing an earlier tab shifts the indices. In the third
// case the active tab moves from index 3 to 2 but is still id 4.
TEST_F(TabsTest, ClosingChoosesTheTabToKeep) {
  // Tabs 1..4; `active` and `closed` are indices; `left` the ids left; `now` the active id.
  const struct {
    std::size_t active, closed;
    std::vector<std::uint64_t> left;
    std::uint64_t now;
  } cases[] = {
      {1, 1, {1, 3, 4}, 3},  // the active one: the tab that moved into its place
      {3, 3, {1, 2, 3}, 3},  // the active last one: the new last tab
      {3, 0, {2, 3, 4}, 4},  // a background tab: the active tab stays
      {0, 2, {1, 2, 4}, 1},
  };
  for (const auto& c : cases) {
    // Emptying the list and resetting the id counter lets every case start again with ids 1 to 4.
    browser->tab_list.clear();
    browser->last_tab_id = 0;
    for (int i = 0; i < 4; ++i) new_tab(*browser);
    select_tab(*browser, c.active);
    close_tab(*browser, c.closed);
    EXPECT_EQ(tab_ids(), c.left) << c.active << " " << c.closed;
    EXPECT_EQ(browser->active_tab().id, c.now) << c.active << " " << c.closed;
    EXPECT_EQ(mirrored_tabs().size(), c.left.size());
  }
}

// The list is never left empty: a new home tab takes the place of the closed one, with the next
// id, 2, rather than 1 again. The web view goes with its tab. As the page was not settled, the
// remembered address is the one stored by navigate.
TEST_F(TabsTest, ClosingTheOnlyTabLeavesAFreshHomeTab) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  close_tab(*browser, 0);
  ASSERT_EQ(browser->tab_list.size(), 1u);
  EXPECT_EQ(browser->tab_list[0].id, 2u);
  EXPECT_TRUE(browser->tab_list[0].is_home());
  EXPECT_TRUE(platform.live_web_views().empty());
  EXPECT_EQ(browser->closed_tabs, (std::vector<std::string>{"https://example.com/"}));
}

// The history is ordered from oldest to newest and holds twelve, so the thirteenth entry pushes
// out site0.
TEST_F(TabsTest, ThirteenClosedWebTabsKeepTheTwelveNewest) {
  for (int i = 0; i < 13; ++i) {
    new_tab(*browser);
    ASSERT_TRUE(
        navigate(*browser, "https://site" + std::to_string(i) + ".example/", TabKind::Normal));
    settle();
    close_tab(*browser, browser->active);
  }
  ASSERT_EQ(browser->closed_tabs.size(), 12u);
  EXPECT_EQ(browser->closed_tabs.front(), "https://site1.example/");
  EXPECT_EQ(browser->closed_tabs.back(), "https://site12.example/");

  // Reopening takes from the back: site12 first, then site11, which leaves ten. The second
  // reopened tab lands directly after the first, hence the look at active - 1.
  reopen_closed_tab(*browser);
  reopen_closed_tab(*browser);
  EXPECT_EQ(browser->closed_tabs.size(), 10u);
  EXPECT_EQ(browser->active_tab().address, "https://site11.example/");
  EXPECT_EQ(browser->tab_list[browser->active - 1].address, "https://site12.example/");
}

// The address comes from the web view's current page, not from the one first requested, and this
// also holds for a tab closed in the background.
TEST_F(TabsTest, TheClosedTabRemembersWhereThePageWent) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  settle();
  view_of(0)->page_navigate("https://example.com/second");
  settle();
  new_tab(*browser);
  close_tab(*browser, 0);
  EXPECT_EQ(browser->closed_tabs, (std::vector<std::string>{"https://example.com/second"}));
}

// Covers each excluded kind in turn: a home tab closed by index, a Kova tab closed by leave_kova
// and a watch party tab closed while active. Only the fixture's home tab is left at the end.
TEST_F(TabsTest, HomeKovaAndWatchPartyTabsAreNeverRemembered) {
  new_tab(*browser);
  close_tab(*browser, 1);
  open_kova(*browser, kova_base);
  leave_kova(*browser);
  open_address(*browser, room_a);
  close_tab(*browser, browser->active);
  EXPECT_TRUE(browser->closed_tabs.empty());
  reopen_closed_tab(*browser);  // an empty history does nothing
  EXPECT_EQ(browser->tab_list.size(), 1u);
}

// The home tab is turned into a web tab in place, so there is still one tab. Until the page sends
// a title, the host stands in for it.
TEST_F(TabsTest, NavigatingAHomeTabMakesItAWebTab) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/a", TabKind::Normal));
  settle();
  const Tab& tab = browser->tab_list[0];
  EXPECT_FALSE(tab.is_home());
  EXPECT_EQ(tab.kind, TabKind::Normal);
  EXPECT_EQ(tab.address, "https://example.com/a");
  const std::vector<TabInfo> tabs = mirrored_tabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].address, "https://example.com/a");
  EXPECT_EQ(tabs[0].title, "example.com");  // no document title yet
  EXPECT_EQ(platform.field_text(address_field), "https://example.com/a");
  EXPECT_EQ(platform.visible_web_view(), view_of(0));
  EXPECT_EQ(platform.focused_web_view(), view_of(0));
}

// The second normal address loads in the same web view, so both requests appear in its list. From
// the Kova tab a normal address opens a third tab instead, leaving Kova's page alone, and Kova
// mode ends because the active tab is no longer Kova.
TEST_F(TabsTest, ANormalAddressReusesOnlyAWebViewOfItsKind) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  HeadlessWebView* first = view_of(0);
  ASSERT_TRUE(navigate(*browser, "https://example.org/", TabKind::Normal));
  EXPECT_EQ(browser->tab_list.size(), 1u);
  EXPECT_EQ(view_of(0), first);
  EXPECT_EQ(first->requested(),
            (std::vector<std::string>{"https://example.com/", "https://example.org/"}));

  open_kova(*browser, kova_base);
  ASSERT_EQ(browser->tab_list.size(), 2u);
  ASSERT_TRUE(navigate(*browser, "https://example.net/", TabKind::Normal));
  ASSERT_EQ(browser->tab_list.size(), 3u);
  EXPECT_EQ(browser->active, 2u);
  EXPECT_EQ(browser->tab_list[1].kind, TabKind::Kova);
  EXPECT_FALSE(kova_mode());
}

// The refused inputs are plain HTTP, credentials, a foreign host for Kova and a Kova address for a
// party tab. The panel is opened first to show that a refusal does not close it, and no web view
// may even be attempted.
TEST_F(TabsTest, AnAddressTheKindRefusesChangesNothing) {
  open_panel(PanelKind::Tools);
  for (const auto& [address, kind] :
       std::vector<std::pair<std::string, TabKind>>{{"http://example.com/", TabKind::Normal},
                                                    {"https://u:p@example.com/", TabKind::Normal},
                                                    {"https://example.com/", TabKind::Kova},
                                                    {kova_base, TabKind::Party}}) {
    EXPECT_FALSE(navigate(*browser, address, kind)) << address;
    EXPECT_EQ(notice(), "Use an HTTPS address without credentials.") << address;
  }
  EXPECT_TRUE(with_app_state([](AppState& s) { return s.panel.has_value(); }));
  EXPECT_EQ(platform.web_view_creation_attempts(), 0u);
}

// Each invitation gets its own tab. Only the web view knows the full room address; the tab record,
// the mirrored state and the address field hold the plain service address, so the code does not
// show up in them.
TEST_F(TabsTest, TwoRoomInvitationsOpenTwoWatchPartyTabsWithoutTheirCodes) {
  open_address(*browser, room_a);
  open_address(*browser, room_b);
  settle();
  ASSERT_EQ(browser->tab_list.size(), 3u);
  EXPECT_EQ(view_of(1)->requested(), (std::vector<std::string>{room_a}));
  EXPECT_EQ(view_of(2)->requested(), (std::vector<std::string>{room_b}));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(browser->tab_list[i].kind, TabKind::Party);
    EXPECT_EQ(browser->tab_list[i].address, party_base);
    EXPECT_EQ(current_address(browser->tab_list[i]), party_base);
    EXPECT_EQ(browser->tab_list[i].web_view->source(), i == 1 ? room_a : room_b);
  }
  const std::vector<TabInfo> tabs = mirrored_tabs();
  EXPECT_EQ(tabs[2].title, "Watch Party");
  EXPECT_TRUE(tabs[2].is_party);
  EXPECT_EQ(tabs[2].address, party_base);
  EXPECT_EQ(platform.field_text(address_field), party_base);
}

// These miss the invitation form by capitals, by path, by a fragment or by having no query. The
// first opens a tab that loads the service address, not the address given; the others only switch.
TEST_F(TabsTest, OtherWatchPartyAddressesSwitchToTheFirstWatchPartyTab) {
  const std::string not_rooms[] = {
      on_party("/?" + std::string(40, 'A')),
      on_party("/lobby"),
      on_party("/?" + std::string(40, 'a') + "#x"),
      party_base,
  };
  open_address(*browser, not_rooms[0]);
  settle();
  ASSERT_EQ(browser->tab_list.size(), 2u);
  EXPECT_EQ(view_of(1)->requested(), (std::vector<std::string>{party_base}));
  new_tab(*browser);
  for (const std::string& address : not_rooms) {
    // Starts each round on the home tab at index 2, so that reaching index 1 proves a switch.
    select_tab(*browser, 2);
    open_address(*browser, address);
    EXPECT_EQ(browser->active, 1u) << address;
    EXPECT_EQ(browser->tab_list.size(), 3u) << address;
  }
  EXPECT_EQ(view_of(1)->requested().size(), 1u);
}

// The code is also withheld when a page in a normal tab moves to a room by itself. The tab keeps
// its normal kind, so closing it is remembered, but with the service address only.
TEST_F(TabsTest, ARoomPageInANormalTabIsReportedAsTheServiceAddress) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  settle();
  view_of(0)->page_navigate(room_a);
  settle();
  EXPECT_EQ(current_address(browser->tab_list[0]), party_base);
  EXPECT_EQ(platform.field_text(address_field), party_base);
  new_tab(*browser);
  close_tab(*browser, 0);
  EXPECT_EQ(browser->closed_tabs, (std::vector<std::string>{party_base}));
}

TEST_F(TabsTest, CurrentAddressFallsBackToTheStoredAddress) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  // Nothing committed yet: the view reports its blank page.
  EXPECT_EQ(current_address(browser->tab_list[0]), "https://example.com/");
  settle();
  view_of(0)->page_navigate("https://example.com/next");
  settle();
  EXPECT_EQ(current_address(browser->tab_list[0]), "https://example.com/next");
  // A tab without a web view has only its stored address, and an untouched one maps to a default
  // TabInfo.
  Tab home;
  home.address = "";
  EXPECT_EQ(current_address(home), "");
  EXPECT_EQ(tab_info(home), TabInfo{});
}

// return_tab holds an id, not an index: the first call is made from index 0 and stores 1. Each
// call of open_kova from another tab renews it, so the second call stores 2 and leave_kova goes
// back there.
TEST_F(TabsTest, KovaFromATabAndBackToTheTabOfTheLastCall) {
  ASSERT_TRUE(navigate(*browser, "https://a.example/", TabKind::Normal));
  new_tab(*browser);  // B, id 2
  select_tab(*browser, 0);
  open_kova(*browser, kova_base);
  ASSERT_EQ(browser->tab_list.size(), 3u);
  EXPECT_EQ(browser->active, 2u);
  EXPECT_TRUE(kova_mode());
  EXPECT_EQ(browser->return_tab, 1u);

  select_tab(*browser, 1);
  EXPECT_FALSE(kova_mode());
  open_kova(*browser, kova_base);
  EXPECT_EQ(browser->active, 2u);
  EXPECT_EQ(browser->return_tab, 2u);
  // The base address only switches; the Kova tab keeps its page.
  EXPECT_EQ(view_of(2)->requested().size(), 1u);

  leave_kova(*browser);
  EXPECT_EQ(browser->tab_list.size(), 2u);
  EXPECT_EQ(browser->active_tab().id, 2u);
  EXPECT_FALSE(browser->return_tab);
  EXPECT_FALSE(kova_mode());
}

// Unlike the base address, another Kova page is loaded even though the tab exists. The mirrored
// title is the fixed name, not the host.
TEST_F(TabsTest, KovaSportsLoadsInTheSameKovaTab) {
  open_kova(*browser, kova_base);
  open_kova(*browser, kova_sports);
  ASSERT_EQ(browser->tab_list.size(), 2u);
  EXPECT_EQ(view_of(1)->requested(), (std::vector<std::string>{kova_base, kova_sports}));
  settle();
  const std::vector<TabInfo> tabs = mirrored_tabs();
  EXPECT_EQ(tabs[1].title, "KOVA");
  EXPECT_TRUE(tabs[1].is_kova);
  EXPECT_EQ(tabs[1].address, kova_sports);
}

// Kova remembers id 3. Closing it leaves ids 1, 2 and 4, with Kova last at index 2. Since id 3 is
// gone, leave_kova falls back to the rule for closing the last tab and selects id 2. Selecting
// tabs in between does not change what is remembered.
TEST_F(TabsTest, ClosingKovaAfterTheRememberedTabWentSelectsTheUsualNeighbour) {
  new_tab(*browser);
  new_tab(*browser);               // ids 1, 2, 3; 3 active
  open_kova(*browser, kova_base);  // Kova id 4 at index 3
  select_tab(*browser, 0);
  close_tab(*browser, 2);   // the remembered tab
  select_tab(*browser, 2);  // the Kova tab
  leave_kova(*browser);
  EXPECT_EQ(tab_ids(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(browser->active_tab().id, 2u);
}

// Another port, a subdomain, a foreign host and plain HTTP are all refused. Unlike navigate,
// open_kova does so without a notice.
TEST_F(TabsTest, OpenKovaIgnoresAddressesOffTheKovaHost) {
  for (const std::string& address :
       {on_kova(":8443/"), "https://live." + std::string(config::kova_host) + "/",
        std::string("https://example.com/"), "http://" + std::string(config::kova_host) + "/"}) {
    open_kova(*browser, address);
  }
  EXPECT_EQ(browser->tab_list.size(), 1u);
  EXPECT_FALSE(browser->return_tab);
  EXPECT_FALSE(notice());
}

// Bounds are x, y, width and height in pixels. The bottom edge stays at 691 in both layouts (22 +
// 669 and 186 + 505); only the top moves, by 164 pixels at scale 2. Under the panel the view is
// placed as usual but hidden.
TEST_F(TabsTest, KovaModeMovesTheContentUpUnlessAPanelIsOpen) {
  platform.set_client({1000, 700}, 2.0f);
  open_kova(*browser, kova_base);
  EXPECT_EQ(view_of(1)->bounds(), (PixelRect{10, 22, 981, 669}));
  EXPECT_EQ(platform.visible_web_view(), view_of(1));

  open_panel(PanelKind::Music);
  layout_web_views(*browser);
  EXPECT_EQ(view_of(1)->bounds(), (PixelRect{10, 186, 981, 505}));
  EXPECT_EQ(platform.visible_web_view(), nullptr);
}

TEST_F(TabsTest, OnlyTheActiveWebViewShowsAndNoneUnderAPanel) {
  ASSERT_TRUE(navigate(*browser, "https://a.example/", TabKind::Normal));
  new_tab(*browser);
  ASSERT_TRUE(navigate(*browser, "https://b.example/", TabKind::Normal));
  EXPECT_EQ(platform.visible_web_view(), view_of(1));
  EXPECT_FALSE(view_of(0)->visible());

  open_panel(PanelKind::QuickSwitch);
  layout_web_views(*browser);
  EXPECT_FALSE(view_of(0)->visible());
  EXPECT_FALSE(view_of(1)->visible());

  // Closing the panel in the state alone shows nothing; the next layout brings the active view
  // back.
  with_app_state([](AppState& s) { s.panel.reset(); });
  layout_web_views(*browser);
  EXPECT_EQ(platform.visible_web_view(), view_of(1));

  // The ignored index comes first, so the checks below also show that it did not disturb the
  // selection that follows.
  select_tab(*browser, 2);  // past the end
  select_tab(*browser, 0);
  EXPECT_EQ(platform.visible_web_view(), view_of(0));
  EXPECT_EQ(platform.focused_web_view(), view_of(0));
}

// The search text has to vanish from both the platform's field and its copy in the app state, or
// the two would disagree at the next paint.
TEST_F(TabsTest, SelectingATabDropsOverlaysAndTheHomeSearch) {
  new_tab(*browser);
  platform.text_fields().set_text(home_search_field, "half typed");
  with_app_state([&](AppState& s) {
    s.panel = Panel{PanelKind::Bookmarks, {}};
    post_notice(s, "shown", platform.now());
    s.list_page = 3;
  });
  select_tab(*browser, 0);
  EXPECT_EQ(platform.field_text(home_search_field), "");
  with_app_state([](AppState& s) {
    EXPECT_FALSE(s.panel);
    EXPECT_FALSE(s.notice);
    EXPECT_EQ(s.list_page, 0u);
    EXPECT_EQ(s.field_texts[home_search_field], "");
  });
}

TEST_F(TabsTest, AFocusedAddressBarKeepsWhatTheUserTyped) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  settle();
  activate_field(*window, platform.text_fields(), address_field, true);
  // Without the focus the typed text would not reach the address field, and the test would prove
  // nothing about protecting it.
  ASSERT_EQ(with_app_state([](AppState& s) { return s.focused_field; }), address_field);
  platform.type_text("half typed");
  view_of(0)->page_navigate("https://example.com/moved");
  settle();
  view_of(0)->page_title("New title");
  settle();
  EXPECT_EQ(platform.field_text(address_field), "half typed");
  EXPECT_EQ(mirrored_tabs()[0].title, "New title");
  // Only the field is held back; the mirrored tab still follows the page's new address and title.
  EXPECT_EQ(mirrored_tabs()[0].address, "https://example.com/moved");
}

TEST_F(TabsTest, TitlesShowCleanedOrTheHostWhenBlank) {
  ASSERT_TRUE(navigate(*browser, "https://Example.COM:8443/x", TabKind::Normal));
  settle();
  // Titles are cut to 140 characters, and control and direction-override characters are dropped,
  // but outer spaces stay if something visible is left. If nothing is, the host is shown,
  // lower-cased and without its port. The last literal is split because the B would otherwise be
  // read as part of the hex escape.
  const struct {
    std::string title;
    std::string shown;
  } cases[] = {
      {std::string(200, 'T'), std::string(140, 'T')},
      {"  padded  ", "  padded  "},
      {"\t\n\x01", "example.com"},
      {" \xe2\x80\x83 ", "example.com"},  // white space only
      {"A\xe2\x80\xae"
       "B",
       "AB"},
  };
  for (const auto& c : cases) {
    view_of(0)->page_title(c.title);
    settle();
    EXPECT_EQ(mirrored_tabs()[0].title, c.shown) << c.title;
  }
}

// Two committed pages give an entry to go back to and none ahead; going back swaps the two flags.
TEST_F(TabsTest, HistoryStateIsMirrored) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/1", TabKind::Normal));
  settle();
  view_of(0)->page_navigate("https://example.com/2");
  settle();
  EXPECT_TRUE(mirrored_tabs()[0].can_go_back);
  EXPECT_FALSE(mirrored_tabs()[0].can_go_forward);
  view_of(0)->go_back();
  settle();
  EXPECT_FALSE(mirrored_tabs()[0].can_go_back);
  EXPECT_TRUE(mirrored_tabs()[0].can_go_forward);
}

// The second call comes from the home tab at index 2 and returns to index 1. The single request
// shows that switching does not reload the page.
TEST_F(TabsTest, WatchPartyOpensOnceAndThenSwitches) {
  open_watch_party(*browser);
  new_tab(*browser);
  open_watch_party(*browser);
  EXPECT_EQ(browser->tab_list.size(), 3u);
  EXPECT_EQ(browser->active, 1u);
  EXPECT_EQ(view_of(1)->requested(), (std::vector<std::string>{party_base}));
}

}  // namespace
}  // namespace lumarind::testing_web
