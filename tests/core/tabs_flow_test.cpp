// Commands and keys that act on tabs and pages, through the headless
// platform's scripted web views.
#include <cmath>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "fixture.h"
#include "web/web.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;

// Drives a whole session by commands and key presses, then reads the outcome from three places:
// the session's browser, the AppState and the headless platform. Each test calls start() before
// its first command or key. A fresh session holds one home tab at index 0, and the tab counts and
// positions below build on that.
class TabFlow : public CoreSession {
 protected:
  // Adds a tab and enters the address by keyboard. It relies on NewTab leaving the keyboard in a
  // text field, or type_text() fails. That ASSERT only leaves this helper, so the calling test
  // still runs on. After start() the first page opened here has index 1, the next one index 2.
  void open_page(std::string_view address) {
    run(Command::of(CommandKind::NewTab));
    ASSERT_TRUE(platform_->type_text(address));
    key("enter");
  }
  // Lists the addresses held in AppState, while active() and tab_count() ask the session's
  // browser. A home tab shows up as an empty string.
  static std::vector<std::string> addresses() {
    return read([](AppState& s) {
      std::vector<std::string> out;
      for (const TabInfo& tab : s.tabs) out.push_back(tab.address);
      return out;
    });
  }
  std::size_t active() const { return session_->browser().active; }
  std::size_t tab_count() const { return session_->browser().tab_list.size(); }
  // This is separate from the kind of the active tab: after ctrl+l the mode is off while the tab
  // is still a Kova tab.
  static bool kova_mode() {
    return read([](AppState& s) { return s.kova_mode; });
  }
};

TEST_F(TabFlow, DigitShortcutsSelectByPosition) {
  start();
  run(CommandKind::NewTab);
  run(CommandKind::NewTab);
  ASSERT_EQ(tab_count(), 3u);
  key("ctrl+1");
  EXPECT_EQ(active(), 0u);
  // Nine means the last tab, not the ninth: with three tabs it selects index 2.
  key("ctrl+9");
  EXPECT_EQ(active(), 2u);
  // Moving to index 1 first makes the next check telling, since ctrl+5 must leave exactly this tab
  // active.
  key("ctrl+2");
  key("ctrl+5");
  EXPECT_EQ(active(), 1u) << "no fifth tab: nothing happens";
  // With alt held as well, the key is no longer ctrl+t and must not open a tab.
  key("ctrl+alt+t");
  EXPECT_EQ(tab_count(), 3u);
  // Starting at index 1, two steps go to 2 and then wrap round to 0.
  key("ctrl+tab");
  key("ctrl+tab");
  EXPECT_EQ(active(), 0u);
  // Backwards from index 0 wraps to the last tab, index 2.
  key("ctrl+shift+tab");
  EXPECT_EQ(active(), 2u);
}

TEST_F(TabFlow, PageKeysReachTheBrowserThroughTheWebView) {
  start();
  open_page("https://news.example/");
  ASSERT_EQ(platform_->focus_holder(), FocusHolder::WebView);
  // Kept now, because ctrl+t moves the focus away and the keys this view received are examined at
  // the end.
  HeadlessWebView* page = platform_->focused_web_view();
  key("ctrl+t");
  EXPECT_EQ(tab_count(), 3u);
  EXPECT_EQ(platform_->focused_field(), address_field);
  // Going home and back to the page gives the keyboard to the web view again, without a click.
  key("ctrl+1");
  key("ctrl+2");
  ASSERT_EQ(platform_->focus_holder(), FocusHolder::WebView);
  key("x");
  // Only the plain letter (and the bare modifiers) reach the page.
  const std::vector<Key>& keys = page->page_keys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), letter_key('X'));
  for (const Key k : keys) EXPECT_TRUE(k == Key::Control || k == letter_key('X'));
}

// Editing a shortcut that is not there opens nothing; a panel that was open
// closes, and the page behind it comes back.
TEST_F(TabFlow, EditingAMissingShortcutLeavesThePageInView) {
  start();
  open_page("https://news.example/");
  ASSERT_NE(platform_->visible_web_view(), nullptr);
  // An open panel hides the web view. The null check after it makes sure that the view seen at the
  // end really came back.
  open(PanelKind::Tools);
  ASSERT_EQ(platform_->visible_web_view(), nullptr);
  open(PanelKind::ShortcutEditor, 99);
  EXPECT_FALSE(panel().has_value());
  EXPECT_NE(platform_->visible_web_view(), nullptr);
}

TEST_F(TabFlow, EscapeLeavesKovaOnlyWithoutAPanel) {
  start();
  open_page("https://a.example/");
  key("alt+s");
  ASSERT_EQ(session_->browser().active_tab().kind, TabKind::Kova);
  EXPECT_TRUE(kova_mode());

  open(PanelKind::Tools);
  // The panel takes the first escape, so the Kova tab is still active afterwards.
  key("escape");
  EXPECT_FALSE(panel().has_value());
  EXPECT_EQ(session_->browser().active_tab().kind, TabKind::Kova);

  // With no panel open, escape closes the Kova tab itself. Two addresses remain, and the page it
  // was called from, index 1, is active.
  key("escape");
  EXPECT_FALSE(kova_mode());
  EXPECT_EQ(addresses(), (std::vector<std::string>{"", "https://a.example/"}));
  EXPECT_EQ(active(), 1u);
}

TEST_F(TabFlow, KovaReturnsToTheTabOfTheLastCall) {
  start();
  open_page("https://a.example/");
  open_page("https://b.example/");
  // The tabs are now home at 0, A at 1 and B at 2. The Kova tab called from A lands behind them,
  // so ctrl+3 still means B.
  run(Command::with_index(CommandKind::SelectTab, 1));  // A
  key("alt+s");
  key("ctrl+3");  // B
  ASSERT_EQ(session_->browser().active_tab().address, "https://b.example/");
  // Calling again selects the Kova tab that exists instead of adding one, which is why the count
  // below is 4 and not 5. It also makes B the tab to return to, in place of A.
  key("alt+s");
  EXPECT_TRUE(kova_mode());
  key("alt+g");  // the sports page in the same tab
  EXPECT_EQ(tab_count(), 4u);
  key("escape");
  EXPECT_EQ(session_->browser().active_tab().address, "https://b.example/");
  EXPECT_EQ(tab_count(), 3u);
  EXPECT_TRUE(session_->browser().closed_tabs.empty()) << "the Kova tab is never remembered";
}

TEST_F(TabFlow, AddressBarBringsBackTheFullChromeInKova) {
  start();
  key("alt+s");
  ASSERT_TRUE(kova_mode());
  // Asking for the address bar ends the mode but keeps the tab, whose own address then fills the
  // field.
  key("ctrl+l");
  EXPECT_FALSE(kova_mode());
  EXPECT_EQ(session_->browser().active_tab().kind, TabKind::Kova);
  EXPECT_EQ(platform_->focused_field(), address_field);
  EXPECT_EQ(platform_->field_text(address_field), "https://kova.example/");
}

TEST_F(TabFlow, ReopenWalksBackThroughTwelveClosedTabs) {
  start();
  key("ctrl+shift+t");
  EXPECT_EQ(tab_count(), 1u) << "nothing to reopen";
  // Thirteen is one more than the list of closed tabs holds, so exactly one address has to fall
  // out.
  for (int i = 1; i <= 13; ++i) open_page("https://site" + std::to_string(i) + ".example/");
  for (int i = 0; i < 13; ++i) key("ctrl+w");
  const std::vector<std::string>& closed = session_->browser().closed_tabs;
  ASSERT_EQ(closed.size(), 12u);
  // Closed from the last one down, so site13 went first and was dropped.
  EXPECT_EQ(closed.front(), "https://site12.example/");
  EXPECT_EQ(closed.back(), "https://site1.example/");
  // Reopening takes from the back of the list, the tab closed last: site1, then site2. Two of the
  // twelve entries are used up, which leaves ten.
  key("ctrl+shift+t");
  EXPECT_EQ(session_->browser().active_tab().address, "https://site1.example/");
  key("ctrl+shift+t");
  EXPECT_EQ(session_->browser().active_tab().address, "https://site2.example/");
  EXPECT_EQ(session_->browser().closed_tabs.size(), 10u);
}

TEST_F(TabFlow, GoingHomeDependsOnTheTabKind) {
  start();
  open_page("https://a.example/");
  // The id tells a tab that went home from one that was closed and replaced: it must stay the
  // same, and nothing may join the closed tabs.
  const std::uint64_t id = session_->browser().active_tab().id;
  key("alt+home");
  EXPECT_TRUE(session_->browser().active_tab().is_home());
  EXPECT_EQ(session_->browser().active_tab().id, id);
  EXPECT_EQ(tab_count(), 2u);
  EXPECT_TRUE(session_->browser().closed_tabs.empty());

  // A watch-party tab stays; the first home tab is selected.
  key("alt+p");
  ASSERT_EQ(session_->browser().active_tab().kind, TabKind::Party);
  run(CommandKind::DockHome);
  EXPECT_EQ(active(), 0u);
  EXPECT_EQ(tab_count(), 3u);

  // With no home tab left, going home opens one.
  run(Command::with_index(CommandKind::CloseTab, 0));
  run(Command::with_index(CommandKind::CloseTab, 0));
  ASSERT_EQ(session_->browser().active_tab().kind, TabKind::Party);
  // The party tab is not turned into a home page, so the count goes from one to two.
  run(CommandKind::GoHome);
  EXPECT_EQ(tab_count(), 2u);
  EXPECT_TRUE(session_->browser().active_tab().is_home());
}

TEST_F(TabFlow, BookmarkingAPageTogglesAndKeepsNoRoomCode) {
  start();
  open_page("https://recipes.example/soup");
  platform_->visible_web_view()->page_title("Soup");
  // The title comes from the web view and has to be delivered before ctrl+d, or the bookmark would
  // not be called Soup.
  platform_->pump();
  key("ctrl+d");
  EXPECT_EQ(notice(), "Bookmark saved");
  // Loading from the profile checks what was written there, not just what the session holds in
  // memory.
  EXPECT_EQ(load_bookmarks(profile_),
            (std::vector<Bookmark>{{"Soup", "https://recipes.example/soup"}}));
  key("ctrl+d");
  EXPECT_EQ(notice(), "Bookmark removed");
  EXPECT_TRUE(load_bookmarks(profile_).empty());

  // When the save fails, the bookmark must not stay in memory either, or the session would show
  // one that is gone after a restart.
  make_saves_fail();
  key("ctrl+d");
  EXPECT_EQ(notice(), "Could not save bookmarks.");
  EXPECT_TRUE(read([](AppState& s) { return s.bookmarks; }).empty());
  // The hook would go on failing every later save, and the room part below needs one that works.
  files::set_fault_hook(nullptr);

  // The forty letters after the question mark stand in for a room code. The saved bookmark and the
  // address field both end at the slash before it.
  const std::string room = "https://mirrowen.example/?" + std::string(40, 'a');
  run(Command::with_index(CommandKind::FocusField, address_field));
  ASSERT_TRUE(platform_->type_text(room));
  key("enter");
  ASSERT_EQ(session_->browser().active_tab().kind, TabKind::Party);
  key("ctrl+d");
  EXPECT_EQ(notice(), "Bookmark saved");
  const std::vector<Bookmark> saved = load_bookmarks(profile_);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].address, "https://mirrowen.example/");
  EXPECT_EQ(platform_->field_text(address_field), "https://mirrowen.example/");
}

TEST_F(TabFlow, QuickSwitchEnterPicksATabByTitleOrOpensTheText) {
  start();
  open_page("https://news.example/");
  platform_->visible_web_view()->page_title("Morning News");
  open_page("https://weather.example/");
  platform_->pump();
  key("ctrl+k");
  // Neither the outer spaces nor the capitals matter: the text still finds "Morning News" at index
  // 1, although the weather page at index 2 is active.
  ASSERT_TRUE(platform_->type_text("  MORNING news "));
  key("enter");
  EXPECT_EQ(active(), 1u);
  EXPECT_FALSE(panel().has_value());

  key("ctrl+k");
  // No tab has such a title, so the text is handled as address bar input and becomes a search.
  ASSERT_TRUE(platform_->type_text("tides today"));
  key("enter");
  EXPECT_FALSE(panel().has_value());
  const std::string address = session_->browser().active_tab().address;
  // Searching backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the encoded query open.
  EXPECT_EQ(address.rfind("https://duckduckgo.com/?q=", 0), 0u) << address;
}

TEST_F(TabFlow, ListKeysMoveThroughTheRows) {
  start();
  open_page("https://news.example/");
  key("ctrl+k");
  const std::vector<ListItem> items = read([](AppState& s) { return list_items(s); });
  // With fewer than two rows the first and last would be the same, and the wrap below would prove
  // nothing.
  ASSERT_GE(items.size(), 2u);
  // With no row chosen yet, down picks the first. Up from there wraps to the last. The choice is
  // stored as the row's command, not as an index.
  key("down");
  EXPECT_EQ(read([](AppState& s) { return s.keyboard_focus; }), items[0].command);
  key("up");
  EXPECT_EQ(read([](AppState& s) { return s.keyboard_focus; }), items.back().command);
  EXPECT_EQ(platform_->focused_field(), panel_field) << "the filter keeps the keyboard";
  key("enter");
  EXPECT_FALSE(panel().has_value());
}

TEST_F(TabFlow, RefusedTextRaisesItsNoticeAndKeepsTheField) {
  start();
  run(Command::with_index(CommandKind::FocusField, address_field));
  // An http address with a user name and password is neither searched for nor opened. The text
  // stays in the field so that it can be corrected.
  ASSERT_TRUE(platform_->type_text("http://user:pw@example.com/"));
  key("enter");
  EXPECT_EQ(notice(), "Enter a search or a valid HTTPS address.");
  EXPECT_EQ(platform_->field_text(address_field), "http://user:pw@example.com/");
  EXPECT_TRUE(session_->browser().active_tab().is_home());
}

// Every change of the window's size, maximized state or scale lays the page,
// the frame around it and the open field out again: the page inside the
// resize border of a restored window and over the whole of a maximized one,
// the frame as tall as what the page leaves, the field at its new place in
// its font at the new scale.
TEST_F(TabFlow, ThePageFrameAndFieldFollowTheWindowsSizeStateAndScale) {
  start();  // a 640 x 480 window at scale 1 on a 680 x 560 screen
  open_page("https://a.example/");
  key("ctrl+l");
  ASSERT_EQ(platform_->focused_field(), address_field);
  struct Step {
    const char* name;
    bool toggle_maximize;
    PixelSize client;  // with the scale below, unless the step toggles maximize
    float scale;
    PixelRect page;
    PixelSize frame;
  };
  // At 640 x 480 the page starts 5 pixels in and ends at 636 and 476, leaving 4 pixels right and
  // below. At scale 1.5 the 7.5 pixel border becomes 8 on the left, and the page ends at 1273 of
  // 1280, leaving 7. Maximized, the page reaches every edge but the top, so the frame shrinks to
  // the 93 rows of chrome.
  const Step steps[] = {
      {"restored", false, {640, 480}, 1, {5, 93, 631, 383}, {640, 480}},
      {"maximized", true, {}, 1, {0, 93, 680, 467}, {680, 93}},
      {"restored again", true, {}, 1, {5, 93, 631, 383}, {640, 480}},
      {"scale 2", false, {1280, 960}, 2, {10, 186, 1261, 765}, {1280, 960}},
      {"the scale alone", false, {1280, 960}, 1.5f, {8, 140, 1265, 813}, {1280, 960}},
      {"back to scale 1", false, {640, 480}, 1, {5, 93, 631, 383}, {640, 480}},
  };
  HeadlessPlatform& p = *platform_;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.toggle_maximize) {
      p.user_toggle_maximize();
    } else {
      p.set_client(step.client, step.scale);
    }
    // The new layout is only checked once the waiting messages have been handled.
    p.pump();
    HeadlessWebView* view = p.visible_web_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bounds(), step.page);
    EXPECT_EQ(p.last_frame_size(), step.frame);
    const std::optional<Rect> slot = read([](AppState& s) { return s.field_slots[address_field]; });
    ASSERT_TRUE(slot);
    EXPECT_EQ(read([](AppState& s) { return s.scale; }), step.scale);
    // The slot is kept in unscaled units, and field_rect() turns it into pixels. A slot that is
    // right with a stale scale would show here.
    EXPECT_EQ(p.field(address_field).rect, field_rect(address_field, *slot, step.scale));
    EXPECT_TRUE(p.field(address_field).visible);
    // The font is 13 units high: 13 pixels at scale 1, 26 at scale 2, and 19.5 rounded to 20 at
    // scale 1.5.
    EXPECT_EQ(p.field(address_field).font_pixels, std::lround(13 * step.scale));
  }
}

TEST_F(TabFlow, CommandLineAddressOpensAtStartUp) {
  // This has to be set before start(), which reads the configuration.
  config_.first_argument = "https://start.example/";
  start();
  EXPECT_EQ(session_->browser().active_tab().address, "https://start.example/");
  EXPECT_FALSE(session_->browser().active_tab().is_home());
}

TEST_F(TabFlow, WithoutWebViewsTheHomePageStaysUsable) {
  start();
  // Armed after start(), so the failure hits the view for the page opened next.
  platform_->fail_next_web_view_creation("no runtime");
  open_page("https://a.example/");
  ASSERT_EQ(platform_->message_boxes().size(), 1u);
  EXPECT_EQ(platform_->message_boxes()[0].text,
            config::for_windows ? "Lumarind could not load WebView2: no runtime"
                                : "Lumarind could not start its web engine: no runtime");
  // The tab falls back to the home page, and the keys go on working after the message.
  EXPECT_TRUE(session_->browser().active_tab().is_home());
  key("ctrl+k");
  EXPECT_EQ(panel(), PanelKind::QuickSwitch);
}

TEST_F(TabFlow, LeavingTheAddressBarShowsTheTabAddressAgain) {
  start();
  open_page("https://a.example/");
  key("ctrl+l");
  ASSERT_TRUE(platform_->type_text("half typed"));
  platform_->pump();
  // The focus goes elsewhere without the browser asking for it.
  session_->window().take_focus();
  platform_->pump();
  EXPECT_FALSE(read([](AppState& s) { return s.focused_field; }).has_value());
  EXPECT_EQ(platform_->field_text(address_field), "https://a.example/");
}

TEST_F(TabFlow, EscapeHandsTheKeyboardToThePage) {
  start();
  open_page("https://a.example/");
  key("ctrl+l");
  ASSERT_EQ(platform_->focused_field(), address_field);
  // Escape has to do both: move the real focus to the web view and clear the field noted in
  // AppState.
  key("escape");
  EXPECT_EQ(platform_->focus_holder(), FocusHolder::WebView);
  EXPECT_FALSE(read([](AppState& s) { return s.focused_field; }).has_value());
}

TEST_F(TabFlow, BackForwardAndReload) {
  start();
  const float waves = read([](AppState& s) { return s.wave_time; });
  // On the home page there is no web view to reload. The key moves the wave animation on by about
  // 0.45 instead.
  key("f5");
  EXPECT_NEAR(read([](AppState& s) { return s.wave_time; }) - waves, 0.45f, 0.05f);
  open_page("https://a.example/");
  HeadlessWebView* page = platform_->visible_web_view();
  // The page navigates by itself, as when a link is followed, which gives back and forward two
  // entries to move between.
  page->page_navigate("https://a.example/next");
  platform_->pump();
  key("alt+left");
  EXPECT_EQ(page->source(), "https://a.example/");
  key("alt+right");
  EXPECT_EQ(page->source(), "https://a.example/next");
  key("ctrl+r");
  // Exactly one reload: going back and forward must not count as reloading.
  EXPECT_EQ(page->reload_count(), 1u);
}

}  // namespace
}  // namespace lumarind
