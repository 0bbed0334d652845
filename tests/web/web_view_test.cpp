/*
 * Drives browser tabs through a headless platform and checks what a web view is created with,
 * where it is placed, what its page may do and what the user sees when a load fails. Control runs
 * both ways: navigate and reload act on the view from the browser's side, while calls such as
 * page_navigate, offer_key and end_process play the page and come back as events. The tests call
 * settle after such page activity and before they read the mirrored tabs or the queued commands. A
 * failure is armed on the platform before the action it is meant to spoil. Outcomes are read from
 * the view, the browser's tab list and the mirrored tabs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/build_settings.h"
#include "fixture.h"

namespace lumarind::testing_web {
namespace {

using WebViewTest = WebFixture;

// The kind given to navigate picks the folder, so the three kinds keep their profile data apart,
// while every other option must come out the same for all of them.
TEST_F(WebViewTest, EachKindGetsItsOwnFolderAndTheIsolatedOptions) {
  const struct {
    TabKind kind;
    std::string address;
    std::filesystem::path folder;
  } cases[] = {
      {TabKind::Normal, "https://example.com/", "/profile"},
      {TabKind::Kova, kova_base, "/profile/KOVA"},
      {TabKind::Party, party_base, "/profile/KOVA-Watch-Party"},
  };
  for (const auto& c : cases) {
    new_tab(*browser);
    // Stops here on failure, because the next line dereferences the view that a successful
    // navigation leaves in the active tab.
    ASSERT_TRUE(navigate(*browser, c.address, c.kind)) << c.address;
    const HeadlessWebView& view = *view_of(browser->active);
    EXPECT_EQ(view.options().user_data_folder, c.folder);
    EXPECT_EQ(view.options().browser_arguments,
              "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
              "--autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(view.options().background, 0x070708u);  // until a page paints
    EXPECT_EQ(view.options().canvas, 0xFFFFFFu);      // under a page without a background
    EXPECT_TRUE(view.options().visible);
    EXPECT_FALSE(view.options().dev_tools);
    EXPECT_FALSE(view.web_messages_enabled());
    EXPECT_FALSE(view.host_objects_allowed());
    EXPECT_FALSE(view.dev_tools_enabled());
    EXPECT_EQ(view.accelerator_handler_count(), 1u);
    // Exactly one request: creating the view and loading the address must not ask for the page
    // twice.
    EXPECT_EQ(view.requested(), (std::vector<std::string>{c.address}));
  }
}

// Below the chrome, and inside the resize border unless the window is
// maximized: ceil(5s) pixels at the left, one fewer at the right and bottom.
TEST_F(WebViewTest, InitialBoundsAreTheContentAreaInsideTheResizeBorder) {
  // The bounds are x, y, width and height. At scale 1.25 the left border is ceil(6.25) = 7 and the
  // right and bottom ones 6, so the width is 1170 - 7 - 6 = 1157; the top is 93 * 1.25 = 116.25,
  // rounded to 116, and the height 800 - 116 - 6 = 678. At 1.5 a top of 16.5 rounds up to 17. A
  // client too small for its borders still gives a width and height of 1, never zero or less.
  const struct {
    bool maximized;
    PixelSize client;
    float scale;
    float top;
    PixelRect bounds;
  } cases[] = {
      {false, {1170, 800}, 1.0f, 93, {5, 93, 1161, 703}},
      {false, {1170, 800}, 1.25f, 93, {7, 116, 1157, 678}},
      {false, {1170, 800}, 1.5f, 11, {8, 17, 1155, 776}},
      {false, {2000, 1400}, 2.0f, 93, {10, 186, 1981, 1205}},
      {false, {1, 50}, 1.0f, 93, {5, 93, 1, 1}},
      {false, {300, 98}, 1.0f, 93, {5, 93, 291, 1}},
      {false, {300, 99}, 1.0f, 93, {5, 93, 291, 2}},
      {true, {1170, 800}, 1.0f, 93, {0, 93, 1170, 707}},
      {true, {1170, 800}, 1.5f, 11, {0, 17, 1170, 783}},
      {true, {1, 50}, 1.0f, 93, {0, 93, 1, 1}},
      {true, {300, 94}, 1.0f, 93, {0, 93, 300, 1}},
      {true, {300, 95}, 1.0f, 93, {0, 93, 300, 2}},
  };
  for (const auto& c : cases) {
    // Toggles only when the state differs from the case's, and does so before the client size is
    // set, so that the case's own size is the one measured.
    if (window->is_maximized() != c.maximized) platform.user_toggle_maximize();
    platform.set_client(c.client, c.scale);
    EXPECT_EQ(initial_web_view_bounds(*window, c.top), c.bounds)
        << c.client.width << "x" << c.client.height << (c.maximized ? " maximized" : "");
  }
}

// A view that cannot be created at all is reported in a message box, unlike the later failures,
// which give a notice. The tab must end up as it was before the try, in the browser's list and in
// the mirror alike.
TEST_F(WebViewTest, AFailedCreationShowsTheMessageBoxAndLeavesAHomeTab) {
  platform.fail_next_web_view_creation("runtime not found");
  EXPECT_FALSE(navigate(*browser, "https://example.com/", TabKind::Normal));
  ASSERT_EQ(platform.message_boxes().size(), 1u);
  // The wording depends on the build's platform, so the expected text is chosen by the same
  // setting.
  EXPECT_EQ(platform.message_boxes()[0].text,
            config::for_windows ? "Lumarind could not load WebView2: runtime not found"
                                : "Lumarind could not start its web engine: runtime not found");
  EXPECT_EQ(platform.message_boxes()[0].caption, "Lumarind Browser");
  EXPECT_TRUE(browser->tab_list[0].is_home());
  EXPECT_EQ(mirrored_tabs()[0], TabInfo{});
  // The next try works.
  EXPECT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
}

// Here the view does get created and one of the four isolation steps then fails. Keeping it would
// leave a page running without that protection, so no live view may remain, whichever step failed.
TEST_F(WebViewTest, AnyFailedIsolationStepDropsTheNewWebView) {
  for (IsolationStep step : {IsolationStep::OpenSettings, IsolationStep::WebMessages,
                             IsolationStep::HostObjects, IsolationStep::DevTools}) {
    platform.fail_next_isolation(step);
    EXPECT_FALSE(navigate(*browser, "https://example.com/", TabKind::Normal));
    EXPECT_EQ(notice(), "Browser isolation could not be enabled.");
    EXPECT_TRUE(platform.live_web_views().empty());
    // Back at home, the same tab serves as the starting point for the next step in the loop.
    EXPECT_TRUE(browser->tab_list[0].is_home());
  }
}

// A refused load is treated by what the tab had before. A view made for this load is dropped and
// the tab stays at home; a view that already shows a page is kept with its old address. The two
// notices differ as well.
TEST_F(WebViewTest, LoadFailuresOfNewAndExistingWebViews) {
  platform.fail_next_load();
  EXPECT_FALSE(navigate(*browser, "https://example.com/", TabKind::Normal));
  EXPECT_EQ(notice(), "Could not load this address.");
  EXPECT_TRUE(platform.live_web_views().empty());
  EXPECT_TRUE(browser->tab_list[0].is_home());

  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  settle();
  // Kept to compare by identity below: the failed load must leave this very view in place, not a
  // fresh one at the old address.
  HeadlessWebView* view = view_of(0);
  // Opened so that the last check means something: the panel closes even though the navigation
  // fails.
  open_panel(PanelKind::Tools);
  platform.fail_next_load();
  EXPECT_FALSE(navigate(*browser, "https://example.org/", TabKind::Normal));
  EXPECT_EQ(notice(), "Unable to open this address.");
  EXPECT_EQ(view_of(0), view);
  EXPECT_EQ(browser->tab_list[0].address, "https://example.com/");
  EXPECT_FALSE(with_app_state([](AppState& s) { return s.panel.has_value(); }));
}

TEST_F(WebViewTest, PagesCannotLeaveThePolicyOfTheirTab) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  settle();
  // The first address is allowed and only its target is plain http, so this shows that the policy
  // is applied again at each redirect and not just to the address first asked for.
  platform.add_redirect("https://example.com/go", "http://example.com/plain");
  view_of(0)->page_navigate("https://example.com/go");
  settle();
  EXPECT_EQ(view_of(0)->cancelled(), (std::vector<std::string>{"http://example.com/plain"}));
  EXPECT_EQ(view_of(0)->source(), "https://example.com/");

  open_kova(*browser, kova_base);
  settle();
  HeadlessWebView* kova = view_of(1);
  // Three tries that must fail, each for its own reason: another host, the right host on port 444,
  // and a redirect to a subdomain. The fourth stays on the host and its usual port, so it goes
  // through and becomes the tab's address.
  kova->page_navigate("https://example.com/elsewhere");
  kova->page_navigate(on_kova(":444/"));
  kova->page_redirect("https://cdn." + std::string(config::kova_host) + "/");
  kova->page_navigate(on_kova("/match/7"));
  settle();
  EXPECT_EQ(kova->cancelled().size(), 3u);
  EXPECT_EQ(kova->source(), on_kova("/match/7"));
  EXPECT_EQ(mirrored_tabs()[1].address, on_kova("/match/7"));
}

// Both requests are dropped in silence: no window, no file, no extra tab and no notice, and the
// page stays where it was.
TEST_F(WebViewTest, NewWindowsAndDownloadsNeverHappen) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  settle();
  HeadlessWebView* view = view_of(0);
  view->page_new_window("https://example.com/popup");
  view->page_download("https://example.com/file.zip");
  settle();
  EXPECT_TRUE(view->opened_windows().empty());
  EXPECT_TRUE(view->downloads().empty());
  EXPECT_EQ(view->source(), "https://example.com/");
  EXPECT_EQ(browser->tab_list.size(), 1u);
  EXPECT_FALSE(notice());
}

TEST_F(WebViewTest, ShortcutsPressedInAPageBecomeQueuedCommands) {
  // Records what the map is asked, with Alt as it arrives there, so that the checks at the end can
  // tell a missing value from false.
  std::vector<std::pair<Key, std::optional<bool>>> asked;
  browser->accelerator_keys = [&](Key key, std::optional<bool> alt) -> std::optional<Command> {
    asked.emplace_back(key, alt);
    if (key == Key::F5) return Command::of(CommandKind::Reload);
    // Comparing the optional with true keeps an unknown Alt from counting as pressed.
    if (key == Key::Left && alt == true) return Command::of(CommandKind::Back);
    return std::nullopt;
  };
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  settle();
  HeadlessWebView* view = view_of(0);

  // A result of true means the browser took the key and the page does not get it. A key the map
  // does not know, such as A, comes back false and stays with the page.
  EXPECT_TRUE(view->offer_key(Key::F5, true, false));
  EXPECT_TRUE(view->offer_key(Key::F5, true, std::nullopt));  // auto-repeat: the same again
  EXPECT_TRUE(view->offer_key(Key::Left, true, true));
  EXPECT_FALSE(view->offer_key(letter_key('A'), true, false));
  EXPECT_FALSE(view->offer_key(Key::F5, false, false));  // key-ups stay with the page
  settle();
  // Three commands in the order of the presses; the repeated F5 is queued again, not merged with
  // the first.
  EXPECT_EQ(events.queued, (std::vector<Command>{Command::of(CommandKind::Reload),
                                                 Command::of(CommandKind::Reload),
                                                 Command::of(CommandKind::Back)}));
  // Alt is passed on only when the page reported it; otherwise the map reads the keyboard.
  ASSERT_EQ(asked.size(), 4u);
  // Five keys were offered but the map was asked four times, since the key-up never reached it.
  // The first press came with Alt false and the map got no value; the third came with Alt true and
  // the map got true.
  EXPECT_EQ(asked[0].second, std::nullopt);
  EXPECT_EQ(asked[2].second, true);
}

TEST_F(WebViewTest, AKeyThatCannotBeKeptFromThePageQueuesNothing) {
  // This map answers every key with a command, so whether one is queued depends on mark_handled
  // alone.
  const AcceleratorKeyMap keys = [](Key, std::optional<bool>) {
    return std::optional<Command>(Command::of(CommandKind::NewTab));
  };
  AcceleratorKey key;
  key.key = letter_key('T');
  // If the key cannot be marked as handled, the page will act on it too. Queuing the command as
  // well would make one press do two things, so it is left out, and a missing mark_handled counts
  // the same.
  key.mark_handled = [] { return false; };
  on_accelerator_key(*window, keys, key);
  key.mark_handled = nullptr;
  on_accelerator_key(*window, keys, key);
  EXPECT_TRUE(command_queue().empty());

  key.mark_handled = [] { return true; };
  on_accelerator_key(*window, keys, key);
  EXPECT_EQ(command_queue().size(), 1u);
}

// --- Pages that cannot be had --------------------------------------------------------

bool contains(const std::string& text, std::string_view part) {
  // An empty part is found in any text, so a check proves something only with a non-empty one.
  return text.find(part) != std::string::npos;
}

// Every failure shows why in plain words, with the host and the address, in
// the tab that keeps the address; the tab is titled by the host.
TEST_F(WebViewTest, AFailedLoadShowsWhyInTheTabThatKeepsItsAddress) {
  const struct {
    PageFailureKind kind;
    std::string_view says;
  } cases[] = {
      {PageFailureKind::NoSuchHost, "This site can\u2019t be found."},
      {PageFailureKind::Refused, "This site refused to connect."},
      {PageFailureKind::Reset, "The connection was interrupted."},
      {PageFailureKind::TimedOut, "This site took too long to answer."},
      {PageFailureKind::Insecure, "This connection is not secure."},
      {PageFailureKind::Network, "This page could not be loaded."},
  };
  // Starts from a page that loads, so that each failure below happens in a view already in use.
  ASSERT_TRUE(navigate(*browser, "https://first.example/", TabKind::Normal));
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.says));
    // The kind's number makes each address different, so a failure armed for one case cannot spoil
    // another.
    const std::string address = "https://down.example/" + std::to_string(int(c.kind));
    platform.fail_loads_of(address, c.kind);
    // Gives the tab a title from a page first; seeing the host as title afterwards then proves
    // that the failure replaced it.
    view_of(0)->page_title("A page");
    settle();
    // True although the load is going to fail: the navigation was accepted, and the failure
    // arrives later as an event. With fail_next_load, by contrast, navigate itself returns false.
    ASSERT_TRUE(navigate(*browser, address, TabKind::Normal));
    settle();
    const std::optional<std::string>& page = view_of(0)->failure_page();
    ASSERT_TRUE(page);
    EXPECT_TRUE(contains(*page, c.says));
    EXPECT_TRUE(contains(*page, "<strong>down.example</strong>"));
    EXPECT_TRUE(contains(*page, "<p class=\"address\">" + address + "</p>"));
    EXPECT_TRUE(contains(*page, "Reload tries the page again."));
    EXPECT_EQ(mirrored_tabs()[0].address, address);
    EXPECT_EQ(mirrored_tabs()[0].title, "down.example");
    EXPECT_EQ(platform.field_text(address_field), address);
    // The history holds the failing address itself, with no entry for the failure page, so Back
    // and Reload work on the real address.
    EXPECT_EQ(view_of(0)->history().back().uri, address);
  }
}

// The failure page stands in the failing address's origin: it runs and loads
// nothing, offers no link, button or form (so no way on past a certificate
// that is not trusted) and shows the address as text, whatever it holds.
TEST_F(WebViewTest, AFailurePageIsInertAndShowsTheAddressAsText) {
  // Holds all five characters that HTML text must escape, and a quote and bracket that would close
  // an attribute and its tag if the address were put into one unescaped.
  const std::string hostile =
      "https://x.example/?q=<script>alert('x')</script>&a=\"><img src=y onerror=z>";
  for (PageFailureKind kind :
       {PageFailureKind::NoSuchHost, PageFailureKind::Refused, PageFailureKind::Reset,
        PageFailureKind::TimedOut, PageFailureKind::Insecure, PageFailureKind::Network,
        PageFailureKind::ProcessEnded}) {
    SCOPED_TRACE(int(kind));
    const std::string page = failure_page({kind, hostile});
    // The last two end in a quote on purpose: the escaped address rightly contains src=y and
    // onerror=z as plain text, and only a real attribute of the page would have the quote.
    for (std::string_view active : {"<script", "<img", "<a ", "<button", "<form", "<input",
                                    "<iframe", "<link", "href=", "src=\"", "onerror=\""}) {
      EXPECT_FALSE(contains(page, active)) << active;
    }
    // The ampersand becomes &amp; exactly once. Escaping it after the brackets would turn &lt;
    // into &amp;lt; and show the wrong text.
    EXPECT_TRUE(contains(page,
                         "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;a=&quot;&gt;"
                         "&lt;img src=y onerror=z&gt;"));
    // Blocks every kind of load and script, and allows inline styles only because the page carries
    // its own style rules.
    EXPECT_TRUE(contains(page, "content=\"default-src 'none'; style-src 'unsafe-inline'\""));
    // Its own background and text colours: the chrome's, never the engine's defaults.
    EXPECT_TRUE(contains(page, "html{background:#070708;color:#f8f8fb;"));
  }
  // Bytes that are no UTF-8 are shown as U+FFFD, so the page stays well formed.
  EXPECT_TRUE(contains(failure_page({PageFailureKind::Network, "https://x.example/\xff"}),
                       "https://x.example/\xef\xbf\xbd"));
}

// A room invitation's code is never shown, on a failure page neither.
TEST_F(WebViewTest, AFailedWatchPartyRoomShowsNoRoomCode) {
  platform.fail_loads_of(room_a, PageFailureKind::TimedOut);
  open_address(*browser, room_a);
  settle();
  const HeadlessWebView& view = *view_of(browser->active);
  ASSERT_TRUE(view.failure_page());
  // The code is looked for as forty letters a. Page and tab must both give the plain party address
  // in place of the room's.
  EXPECT_FALSE(contains(*view.failure_page(), std::string(40, 'a')));
  EXPECT_TRUE(contains(*view.failure_page(), "<p class=\"address\">" + party_base + "</p>"));
  EXPECT_EQ(mirrored_tabs()[browser->active].address, party_base);
}

TEST_F(WebViewTest, ReloadAfterAFailedLoadTriesTheAddressAgain) {
  const std::string address = "https://late.example/";
  platform.fail_loads_of(address, PageFailureKind::Refused);
  ASSERT_TRUE(navigate(*browser, address, TabKind::Normal));
  settle();
  HeadlessWebView& view = *view_of(0);
  ASSERT_TRUE(view.failure_page());
  // A reload that fails again keeps the failure page and adds nothing to the history, which still
  // has one entry.
  view.reload();  // the Reload command, still refused
  settle();
  EXPECT_TRUE(view.failure_page());
  EXPECT_EQ(view.history().size(), 1u);

  platform.serve_loads_of(address);
  // Set while the failure page still stands; the tab shows this title once the address loads.
  view.page_title("Late");
  view.reload();
  settle();
  EXPECT_FALSE(view.failure_page());
  EXPECT_EQ(view.history().size(), 1u);
  EXPECT_EQ(view.source(), address);
  EXPECT_EQ(mirrored_tabs()[0].title, "Late");
  EXPECT_FALSE(notice());
}

// A page whose web process ended says so; other tabs keep their pages, and
// Reload brings the page back.
TEST_F(WebViewTest, APageWhoseProcessEndedSaysSoUntilReloaded) {
  ASSERT_TRUE(navigate(*browser, "https://kept.example/", TabKind::Normal));
  new_tab(*browser);
  ASSERT_TRUE(navigate(*browser, "https://gone.example/page", TabKind::Normal));
  // The title is seen by the tab before the process ends, gives way to the host name on the
  // failure page and has to return after the reload.
  view_of(1)->page_title("Gone Page");
  settle();
  view_of(1)->end_process();
  settle();
  const std::optional<std::string>& page = view_of(1)->failure_page();
  ASSERT_TRUE(page);
  EXPECT_TRUE(contains(*page, "This page stopped working."));
  EXPECT_TRUE(contains(*page, "Reload tries the page again."));
  EXPECT_TRUE(contains(*page, "https://gone.example/page"));
  EXPECT_EQ(mirrored_tabs()[1].address, "https://gone.example/page");
  EXPECT_EQ(mirrored_tabs()[1].title, "gone.example");
  // Ending one view's process must not touch the other tab, which keeps its page and address.
  EXPECT_FALSE(view_of(0)->failure_page());
  EXPECT_EQ(mirrored_tabs()[0].address, "https://kept.example/");

  view_of(1)->reload();
  settle();
  EXPECT_FALSE(view_of(1)->failure_page());
  EXPECT_EQ(view_of(1)->history().size(), 1u);
  EXPECT_EQ(mirrored_tabs()[1].title, "Gone Page");
  EXPECT_EQ(mirrored_tabs()[1].address, "https://gone.example/page");
}

TEST_F(WebViewTest, WithoutAKeyMapEveryKeyGoesToThePage) {
  ASSERT_TRUE(navigate(*browser, "https://example.com/", TabKind::Normal));
  // F5 is a key that a map could claim; with none set it is refused here and the page keeps it.
  EXPECT_FALSE(view_of(0)->offer_key(Key::F5, true, false));
}

TEST_F(WebViewTest, ATitleOutlivesItsTabWhileTheWebViewReportsIt) {
  auto cell = std::make_shared<std::string>();
  WebViewEvents handlers = make_web_view_events(*window, TabKind::Normal, cell);
  // Drops the test's own share, as closing a tab would. A handler holding only a reference or a
  // weak pointer would have nothing to write to in the next call.
  cell.reset();
  handlers.title_changed("still safe");  // the handler owns its share of the cell
  // The answers do not all point the same way: true lets a navigation go on, but for a new window
  // or a download it means the request was taken and nothing opens or is saved.
  EXPECT_FALSE(handlers.navigation_starting("http://example.com/"));
  EXPECT_TRUE(handlers.navigation_starting("https://example.com/"));
  EXPECT_TRUE(handlers.new_window_requested("https://example.com/"));
  EXPECT_TRUE(handlers.download_starting("https://example.com/"));
}

}  // namespace
}  // namespace lumarind::testing_web
