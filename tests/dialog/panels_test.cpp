/*
 * Checks how panels are framed and painted, how their lists are filtered and paged, and which
 * clickable regions they leave behind. The tests run without a window: a scene owns the
 * application state and its canvas, and painting goes through a paint context built from that
 * scene. The frame is painted first, because it yields the content area that the panel painters
 * need. The tests then read the results back from the state, as the card rectangle, hit regions,
 * page numbers and raw pixels. Expected positions are worked out by hand for fixed canvas sizes,
 * so a layout change usually means recalculating several of them together.
 */
#include "dialog/panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "dialog/controls.h"

namespace lumarind {
namespace {

constexpr Colour accent = 0x8a6cf0;

// The clock stands ten seconds after the panel was opened, so opening animations have finished
// unless a test moves `now`. A test must set `now` before it calls `paint()`, which passes the
// time on.
struct Scene {
  AppState state;
  Instant now = Instant{} + std::chrono::seconds(10);

  // Width and height are logical units. The canvas is sized in pixels, so 1170 x 800 at scale 1.5
  // becomes 1755 x 1200, and rounding keeps a product just under a whole number from losing a
  // pixel.
  explicit Scene(std::uint32_t w = 1170, std::uint32_t h = 800, float scale = 1.0f) {
    state.canvas.resize(static_cast<std::uint32_t>(std::lround(static_cast<float>(w) * scale)),
                        static_cast<std::uint32_t>(std::lround(static_cast<float>(h) * scale)),
                        scale);
    state.panel_opened_at = Instant{};
  }
  // Divides the pixel size by the scale again, so painters lay out in logical units whatever the
  // scale. What they record is read from this scene's state afterwards, so the scene has to
  // outlive the returned context.
  Paint paint() {
    const float s = state.canvas.scale;
    return Paint{state,
                 state.canvas,
                 now,
                 0.0f,
                 static_cast<float>(state.canvas.width) / s,
                 static_cast<float>(state.canvas.height) / s,
                 accent,
                 257.0f};
  }
  // Takes canvas pixels, not logical units, so tests at another scale must multiply first. The
  // position has to lie on the canvas, since the index is computed as y * width + x without a
  // range check.
  Colour at(int x, int y) const {
    return state.canvas
        .pixels[static_cast<std::size_t>(y) * state.canvas.width + static_cast<std::size_t>(x)];
  }
  // Copies the matches in the order they were registered, which lets the tests pair the j-th
  // region with the j-th row.
  std::vector<HitRegion> regions_of(CommandKind kind) const {
    std::vector<HitRegion> out;
    for (const HitRegion& r : state.hit_regions) {
      if (r.command.kind == kind) out.push_back(r);
    }
    return out;
  }
  // Horizontal extent of pixels differing from `background` in the band.
  std::pair<int, int> ink_span(Colour background, int x0, int x1, int y0, int y1) const {
    // The band excludes x1 and y1, but the returned right edge is inclusive, so the ink width is
    // right + 1 - left. The start values lie just outside the band and any differing pixel
    // replaces both. Without ink they remain, and the width comes out as x0 - x1, a negative
    // number.
    int left = x1, right = x0 - 1;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (at(x, y) != background) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    return {left, right};
  }
};

// Compares with the float tolerance of gtest, since positions such as 326.5 + 47 * j are results
// of arithmetic. The checks don't stop the test, so one run shows each side that is off.
void expect_rect(const HitRegion& region, Rect rect) {
  EXPECT_FLOAT_EQ(region.x, rect.x);
  EXPECT_FLOAT_EQ(region.y, rect.y);
  EXPECT_FLOAT_EQ(region.width, rect.w);
  EXPECT_FLOAT_EQ(region.height, rect.h);
}

Bookmark bookmark(std::string title, std::string address) {
  return Bookmark{std::move(title), std::move(address)};
}

void add_bookmarks(AppState& state, int count) {
  for (int i = 0; i < count; ++i) {
    state.bookmarks.push_back(
        bookmark("Site " + std::to_string(i), "https://site" + std::to_string(i) + ".example/"));
  }
}

TEST(PanelFrame, CardAndContentGeometry) {
  struct Case {
    float w, h;
    PanelKind kind;
    Rect card;
  };
  // The card is at most 490 wide and keeps 16 free at each side, hence 500 - 32 = 468 in the last
  // case. It is centred across the canvas and between y = 93 and the bottom: for 800 that middle
  // is 446.5, and 446.5 - 486 / 2 = 203.5. A height of 465 leaves 372 below 93, and the card
  // shrinks to 352 with 10 above and below.
  const Case cases[] = {
      {1170, 800, PanelKind::Bookmarks, {340, 203.5f, 490, 486}},
      {1170, 800, PanelKind::Stopwatch, {340, 327, 490, 239}},
      {1170, 465, PanelKind::QuickSwitch, {340, 103, 490, 352}},
      {620, 465, PanelKind::Appearance, {65, 103, 490, 352}},
      {500, 600, PanelKind::Music, {16, 213, 468, 267}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(panel_name(c.kind)) + " at " + std::to_string(c.w));
    Scene scene(static_cast<std::uint32_t>(c.w), static_cast<std::uint32_t>(c.h));
    Paint paint = scene.paint();
    const PanelContent content = paint_panel_frame(paint, Panel{c.kind, {}});
    EXPECT_EQ(scene.state.panel_rect, c.card);
    EXPECT_FLOAT_EQ(content.cx, c.card.x + 24);
    EXPECT_FLOAT_EQ(content.cy, c.card.y + 69);
    EXPECT_FLOAT_EQ(content.cw, c.card.w - 48);
    EXPECT_FLOAT_EQ(content.yb, c.card.y + c.card.h);
    EXPECT_FLOAT_EQ(content.h, c.card.h);
    // The count must be exact before the entries are indexed, so this check ends the test on
    // failure. The card's inert region comes first and the close button, which lies inside the
    // card, second.
    ASSERT_EQ(scene.state.hit_regions.size(), 2u);
    EXPECT_EQ(scene.state.hit_regions[0].command, Command::of(CommandKind::Inert));
    expect_rect(scene.state.hit_regions[0], c.card);
    EXPECT_EQ(scene.state.hit_regions[1].command, Command::of(CommandKind::ClosePanel));
    // The button is 30 wide and starts 54 before the card's right edge, which leaves the same 24
    // that the content keeps at its sides.
    expect_rect(scene.state.hit_regions[1], Rect{c.card.x + c.card.w - 54, c.card.y + 20, 30, 30});
  }
}

TEST(PanelFrame, BackdropDarkensBelowTheChromeAsItFades) {
  struct Case {
    const char* name;
    float scale;
    double since_open;  // seconds
    bool motion;
    std::uint32_t weight;
  };
  // The backdrop reaches a weight of 0.42. After 1/12 s it has half of that, 0.21, and with motion
  // switched off it has the full weight at once, even at zero seconds.
  const Case cases[] = {
      {"settled", 1.0f, 1.0, true, weight_of(0.42f)},
      {"half way", 1.0f, 1.0 / 12.0, true, weight_of(0.21f)},
      {"just opened", 1.0f, 0.0, true, 0},
      {"no motion", 1.0f, 0.0, false, weight_of(0.42f)},
      {"scale 1.5", 1.5f, 1.0, true, weight_of(0.42f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(1170, 800, c.scale);
    scene.state.motion_enabled = c.motion;
    scene.now = scene.state.panel_opened_at +
                std::chrono::duration_cast<Duration>(std::chrono::duration<double>(c.since_open));
    // White makes the backdrop measurable: an untouched pixel stays 0xffffff, and a covered one
    // must equal the mix for the expected weight.
    std::fill(scene.state.canvas.pixels.begin(), scene.state.canvas.pixels.end(), 0xffffff);
    Paint paint = scene.paint();
    paint_panel_frame(paint, Panel{PanelKind::Stopwatch, {}});
    // The backdrop starts at logical y = 93. At scale 1.5 that is 139.5, so pixel row 139 is
    // already darkened in full while row 138 stays white. Column 5 is left of the card, so just
    // the backdrop is seen there.
    const int first = static_cast<int>(std::floor(93 * c.scale));
    EXPECT_EQ(scene.at(5, first - 1), 0xffffffu);
    EXPECT_EQ(scene.at(5, first), mix(0x050508, 0xffffff, c.weight));
    EXPECT_EQ(scene.at(5, static_cast<int>(scene.state.canvas.height) - 1),
              mix(0x050508, 0xffffff, c.weight));
  }
}

TEST(PanelFrame, CardBorderFadesIn) {
  // Compares the moment of opening with one second later, when the fade is over.
  for (double since : {0.0, 1.0}) {
    Scene scene;
    scene.now = scene.state.panel_opened_at +
                std::chrono::duration_cast<Duration>(std::chrono::duration<double>(since));
    Paint paint = scene.paint();
    paint_panel_frame(paint, Panel{PanelKind::Bookmarks, {}});
    // The card's left edge column 340 at mid height is border colour.
    EXPECT_EQ(scene.at(340, 450), since > 0 ? 0x36363du : 0x26262cu);
    // Column 360 lies between the card's edge at 340 and the content at 364. The fill there has
    // the same colour at both times, so the border fades while the fill doesn't. The ink
    // measurements in other tests rely on this colour as their background.
    EXPECT_EQ(scene.at(360, 450), 0x101012u);
  }
}

TEST(SearchQuery, TrimsAndLowerCasesFully) {
  struct Case {
    std::string field;
    std::string query;
  };
  // Trimming covers Unicode spaces such as U+3000, U+00A0 and U+2029, not just ASCII ones.
  // Lower-casing can change the length of the text and can depend on position, as with the sigma
  // at the end of a word. The literal with \xff is split because a hex escape would otherwise take
  // the following B as another digit.
  const Case cases[] = {
      {"  GitHub \t", "github"},
      {"\u3000\u00a0Caf\u00c9\u2029", "caf\u00e9"},
      {"\u0130STANBUL", "i\u0307stanbul"},  // İ lower-cases to i + combining dot
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"STRASSE \u1e9e", "strasse \u00df"},
      {"a\xff"
       "B",
       "a\xef\xbf\xbd"
       "b"},  // ill-formed byte becomes U+FFFD
      {" \n ", ""},
  };
  for (const Case& c : cases) {
    AppState state;
    state.field_texts[panel_field] = c.field;
    EXPECT_EQ(search_query(state), c.query) << c.field;
  }
}

TEST(SearchQuery, MatchesSubstringsIgnoringCase) {
  struct Case {
    std::string candidate;
    std::string query;
    bool matches;
  };
  // Both sides are folded, so an upper-case query matches as well. A candidate that ends in a
  // broken UTF-8 sequence can still be found by its intact part.
  const Case cases[] = {
      {"GitHub", "hub", true},
      {"GitHub", "GITHUB", true},
      {"GitHub", "gitlab", false},
      {"anything", "", true},
      {"", "a", false},
      {"\u00c9COLE", "\u00e9cole", true},
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", true},
      {"bad \xc3", "bad", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_query(c.candidate, c.query), c.matches) << c.candidate << " / " << c.query;
  }
}

std::vector<std::string> labels(const std::vector<ListEntry>& entries) {
  std::vector<std::string> out;
  for (const ListEntry& e : entries) out.push_back(e.label);
  return out;
}

TEST(QuickSwitch, EntriesInOrderWithIconsAndHints) {
  AppState state;
  state.tabs = {TabInfo{},
                TabInfo{"Hub news", "https://news.example/", false, false, false, false}};
  state.active_tab = 1;
  state.bookmarks = {bookmark("Docs", "https://docs.example/")};
  // Entries come in groups: tabs, the watch party, the four shortcuts, then bookmarks.
  const std::vector<ListEntry> all = quick_switch_entries(state);
  EXPECT_EQ(labels(all), (std::vector<std::string>{"New tab", "Hub news", "Watch Party", "KOVA",
                                                   "YouTube", "Spotify", "GitHub", "Docs"}));
  ASSERT_EQ(all.size(), 8u);
  // The index in a command counts within its own group and starts again at 0, so it can't be used
  // as a position in the combined list. The active tab is marked by its check icon, the other one
  // has the world icon.
  EXPECT_EQ(all[0].command, Command::with_index(CommandKind::SelectTab, 0));
  EXPECT_EQ(all[0].icon, "world");
  EXPECT_EQ(all[1].icon, "check");
  EXPECT_EQ(all[1].hint, "Tab");
  EXPECT_EQ(all[2].command, Command::of(CommandKind::OpenWatchParty));
  EXPECT_EQ(all[2].icon, "party");
  EXPECT_EQ(all[2].hint, "Alt + P");
  EXPECT_EQ(all[3].command, Command::with_index(CommandKind::OpenShortcut, 0));
  EXPECT_EQ(all[3].icon, "kova");
  EXPECT_EQ(all[6].icon, "github");
  EXPECT_EQ(all[6].hint, "Open");
  EXPECT_EQ(all[7].command, Command::with_index(CommandKind::OpenBookmark, 0));
  EXPECT_EQ(all[7].icon, "bookmark");
  EXPECT_EQ(all[7].hint, "Saved");
}

TEST(QuickSwitch, Filtering) {
  struct Case {
    std::string query;
    bool party_tab;
    std::vector<std::string> labels;
  };
  // A query may hit text that isn't displayed: "docs.example" finds Docs by its address, and
  // "kova" finds Watch Party as well as the shortcut. Several hits keep the order of the
  // unfiltered list.
  const Case cases[] = {
      {" gitHUB ", false, {"GitHub"}},
      {"hub", false, {"Hub news", "GitHub"}},
      {"wat", false, {"Watch Party"}},
      {"mirrowen.ex", false, {"Watch Party"}},
      {"kova", false, {"Watch Party", "KOVA"}},
      {"wat", true, {"Watch Party"}},  // now the tab, found by its title
      {"new", false, {"New tab", "Hub news"}},
      {"docs.example", false, {"Docs"}},
      {"zzz", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    AppState state;
    state.tabs = {TabInfo{},
                  TabInfo{"Hub news", "https://news.example/", false, false, false, false}};
    // The last flag marks the tab that hosts the party. With such a tab open, the separate entry
    // for opening the party is dropped, so "wat" gives one result and not two.
    if (c.party_tab) {
      state.tabs.push_back(
          TabInfo{"Watch Party", "https://mirrowen.example/", false, false, false, true});
    }
    state.bookmarks = {bookmark("Docs", "https://docs.example/")};
    state.field_texts[panel_field] = c.query;
    const std::vector<ListEntry> entries = quick_switch_entries(state);
    EXPECT_EQ(labels(entries), c.labels);
    if (c.party_tab) {
      ASSERT_FALSE(entries.empty());
      // The index is 2, the tab's position in the state, although the entry is first in the
      // filtered list. Selecting by list position would open the wrong tab.
      EXPECT_EQ(entries[0].command, Command::with_index(CommandKind::SelectTab, 2));
    }
  }
}

TEST(Bookmarks, EntriesMatchTitleOrAddress) {
  AppState state;
  state.bookmarks = {bookmark("Rust docs", "https://doc.rust-lang.org/"),
                     bookmark("News", "https://news.example/rust")};
  state.field_texts[panel_field] = "RUST";
  // The second bookmark has the word in its address alone, so finding two entries proves that
  // addresses are searched too.
  const std::vector<ListEntry> entries = bookmark_entries(state);
  ASSERT_EQ(entries.size(), 2u);
  // Filtering must keep the bookmark's own index, because the command is carried out against the
  // full list.
  EXPECT_EQ(entries[1].command, Command::with_index(CommandKind::OpenBookmark, 1));
  EXPECT_EQ(entries[1].icon, "bookmark");
  EXPECT_FALSE(entries[1].hint.has_value());
  state.field_texts[panel_field] = "docs";
  EXPECT_EQ(labels(bookmark_entries(state)), std::vector<std::string>{"Rust docs"});
}

TEST(KeyboardShortcuts, EighteenInertRows) {
  const std::vector<ListEntry> entries = keyboard_shortcut_entries();
  ASSERT_EQ(entries.size(), 18u);
  EXPECT_EQ(entries[0].label, "Quick switch");
  EXPECT_EQ(entries[10].hint, "Alt + \u2190 / \u2192");
  EXPECT_EQ(entries[16].hint, "Ctrl + 1\u20139");
  EXPECT_EQ(entries[17].hint, "Ctrl + ,");
  // The rows are for reading, so none carries a command or an icon, but each needs the hint that
  // shows its keys.
  for (const ListEntry& e : entries) {
    EXPECT_TRUE(e.command.is_none());
    EXPECT_FALSE(e.icon.has_value());
    EXPECT_TRUE(e.hint.has_value());
  }
}

// Paints the bookmarks panel at the size and page given.
void paint_bookmarks(Scene& scene) {
  // The frame has to be painted before the content, since it computes the content area. It also
  // registers the card and close regions ahead of the rows.
  scene.state.panel = Panel{PanelKind::Bookmarks, {}};
  Paint paint = scene.paint();
  const PanelContent content = paint_panel_frame(paint, *scene.state.panel);
  paint_bookmarks_panel(paint, content);
}

TEST(Bookmarks, RowsRemoveButtonsAndPager) {
  // 1170 x 800: cx 364, cw 442, list at 326.5, 6 rows, footer line 651.5.
  struct Case {
    std::size_t requested_page;
    std::size_t page;
    std::size_t rows;
    bool left, right;
  };
  // Thirteen bookmarks at six a page fill two pages and leave 13 - 12 = 1 row on the third. The
  // first page has no back arrow and the last no forward arrow. The clamped page is written back
  // to the state.
  const Case cases[] = {
      {0, 0, 6, false, true},
      {1, 1, 6, true, true},
      {2, 2, 1, true, false},
      {9, 2, 1, true, false},  // clamped to the last page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested_page);
    Scene scene;
    add_bookmarks(scene.state, 13);
    scene.state.list_page = c.requested_page;
    paint_bookmarks(scene);
    EXPECT_EQ(scene.state.list_page, c.page);
    EXPECT_EQ(scene.state.list_page_size, 6u);
    EXPECT_EQ(scene.state.list_page_count, 3u);

    const auto rows = scene.regions_of(CommandKind::OpenBookmark);
    const auto removes = scene.regions_of(CommandKind::RemoveBookmark);
    ASSERT_EQ(rows.size(), c.rows);
    ASSERT_EQ(removes.size(), c.rows);
    for (std::size_t j = 0; j < c.rows; ++j) {
      // Rows are 40 high with a pitch of 47, which leaves gaps of 7; the second row starts at
      // 373.5.
      const float top = 326.5f + 47.0f * static_cast<float>(j);
      EXPECT_EQ(rows[j].command.index, c.page * 6 + j);
      expect_rect(rows[j], Rect{364, top, 398, 40});
      EXPECT_EQ(removes[j].command.index, c.page * 6 + j);
      // The remove button ends at the content's right edge, 770 + 36 = 806. The row's own region
      // stops at 364 + 398 = 762, so the two don't overlap and a click on remove can't also open
      // the bookmark.
      expect_rect(removes[j], Rect{770, top + 2, 36, 36});
    }
    const auto imports = scene.regions_of(CommandKind::ImportBookmarks);
    ASSERT_EQ(imports.size(), 1u);
    expect_rect(imports[0], Rect{364, 633.5f, 146, 36});

    // The back arrow is registered before the forward one, and `k` walks past it when it exists.
    // Both are centred on the footer line: 635.5 + 16 = 651.5.
    const auto turns = scene.regions_of(CommandKind::TurnPage);
    std::size_t expected = (c.left ? 1u : 0u) + (c.right ? 1u : 0u);
    ASSERT_EQ(turns.size(), expected);
    std::size_t k = 0;
    if (c.left) {
      EXPECT_EQ(turns[k].command.delta, -1);
      expect_rect(turns[k++], Rect{678, 635.5f, 32, 32});
    }
    if (c.right) {
      EXPECT_EQ(turns[k].command.delta, 1);
      expect_rect(turns[k], Rect{774, 635.5f, 32, 32});
    }
    // The pager text sits between the arrows, centred on cx + cw - 64 = 742.
    const auto [left, right] = scene.ink_span(0x101012, 712, 772, 645, 658);
    // Adding 1 turns the inclusive right pixel into an edge before halving. The tolerance allows
    // for glyphs that don't fill their advance width evenly.
    EXPECT_NEAR((left + right + 1) / 2.0, 742, 2.0);
  }
}

TEST(Bookmarks, RowsPerPageFollowHeight) {
  struct Case {
    std::uint32_t h;
    std::size_t rows;
  };
  // From the card's bottom, 60 is kept for the footer. At 465 the list runs from 226 to 455 - 60 =
  // 395, and 169 holds three rows at a pitch of 47. At 200 nothing is left for the list, yet the
  // page size stays 1, which also keeps the page count from dividing by zero.
  const Case cases[] = {{800, 6}, {465, 3}, {200, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    Scene scene(1170, c.h);
    add_bookmarks(scene.state, 13);
    paint_bookmarks(scene);
    EXPECT_EQ(scene.state.list_page_size, c.rows);
    EXPECT_EQ(scene.state.list_page_count, (13 + c.rows - 1) / c.rows);
  }
}

TEST(Bookmarks, EmptyMessages) {
  struct Case {
    const char* name;
    int bookmarks;
    std::string query;
    std::string message;  // empty: rows instead
  };
  // The wording depends on the query after trimming, not on whether bookmarks exist: "x" on an
  // empty list says nothing matches, while a query of spaces counts as no query.
  const Case cases[] = {
      {"none", 0, "", "No bookmarks yet"},
      {"none, with a query", 0, "x", "No matching bookmarks"},
      {"no match", 3, "zzz", "No matching bookmarks"},
      {"blank query", 0, "   ", "No bookmarks yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    add_bookmarks(scene.state, c.bookmarks);
    scene.state.field_texts[panel_field] = c.query;
    paint_bookmarks(scene);
    EXPECT_TRUE(scene.regions_of(CommandKind::OpenBookmark).empty());
    EXPECT_TRUE(scene.regions_of(CommandKind::TurnPage).empty());
    EXPECT_EQ(scene.regions_of(CommandKind::ImportBookmarks).size(), 1u);
    // An empty list still counts as one page, so page 0 stays valid.
    EXPECT_EQ(scene.state.list_page_count, 1u);
    // Centred on (cx + cw/2, ly + A/2) = (585, 326.5 + 151.5).
    const auto [left, right] = scene.ink_span(0x101012, 364, 806, 470, 487);
    // Comparing the painted width with the measured width of the expected text tells the messages
    // apart without reading glyphs.
    const float width = scene.state.canvas.measure_text(c.message, TextStyle{14, 0});
    EXPECT_NEAR((left + right + 1) / 2.0, 585, 2.0);
    EXPECT_NEAR(right + 1 - left, width, 3.0);
  }
}

TEST(QuickSwitch, NoMatchShowsSearchHintWithoutPager) {
  Scene scene;
  scene.state.field_texts[panel_field] = "nothing matches this";
  scene.state.panel = Panel{PanelKind::QuickSwitch, {}};
  Paint paint = scene.paint();
  paint_quick_switch_panel(paint, paint_panel_frame(paint, *scene.state.panel));
  EXPECT_TRUE(scene.regions_of(CommandKind::TurnPage).empty());
  EXPECT_TRUE(scene.regions_of(CommandKind::SelectTab).empty());
  EXPECT_TRUE(scene.regions_of(CommandKind::ImportBookmarks).empty());
  const auto [left, right] = scene.ink_span(0x101012, 364, 806, 470, 487);
  const float width =
      scene.state.canvas.measure_text("Press Enter to search the web", TextStyle{14, 0});
  EXPECT_NEAR(right + 1 - left, width, 3.0);
  // The search box is field 2, with the list below it.
  ASSERT_TRUE(scene.state.field_slots[panel_field].has_value());
  // The text slot is 14 in from both sides of the content, 364 + 14 = 378 and 442 - 28 = 414, and
  // 10 below its top at 272.5.
  EXPECT_EQ(*scene.state.field_slots[panel_field], (Rect{378, 282.5f, 414, 22}));
}

TEST(QuickSwitch, FullWidthRowsPaged) {
  Scene scene;
  scene.state.tabs.resize(3);
  add_bookmarks(scene.state, 10);  // 3 tabs + party + 4 shortcuts + 10 = 18 entries
  scene.state.list_page = 2;
  scene.state.panel = Panel{PanelKind::QuickSwitch, {}};
  Paint paint = scene.paint();
  paint_quick_switch_panel(paint, paint_panel_frame(paint, *scene.state.panel));
  EXPECT_EQ(scene.state.list_page_count, 3u);
  const auto rows = scene.regions_of(CommandKind::OpenBookmark);
  ASSERT_EQ(rows.size(), 6u);
  // Page 2 begins at entry 2 * 6 = 12. Eight entries come before the bookmarks, so entry 12 is
  // bookmark 4.
  EXPECT_EQ(rows[0].command.index, 4u);
  // Without a remove button the row's region spans the whole content width of 442, not 398.
  expect_rect(rows[0], Rect{364, 326.5f, 442, 40});
  EXPECT_TRUE(scene.regions_of(CommandKind::RemoveBookmark).empty());
}

TEST(KeyboardShortcuts, PanelPagesInertRows) {
  Scene scene;
  scene.state.panel = Panel{PanelKind::KeyboardShortcuts, {}};
  scene.state.hover = Command{};
  Paint paint = scene.paint();
  paint_keyboard_shortcuts_panel(paint, paint_panel_frame(paint, *scene.state.panel));
  // List at cy = 272.5: A = 689.5 - 272.5 - 60 = 357, 7 rows, 3 pages.
  EXPECT_EQ(scene.state.list_page_size, 7u);
  EXPECT_EQ(scene.state.list_page_count, 3u);
  // Rows without a command register no region, and the first page has no back arrow.
  ASSERT_EQ(scene.state.hit_regions.size(), 3u);  // card, close, next page
  EXPECT_EQ(scene.state.hit_regions[2].command, Command::with_delta(CommandKind::TurnPage, 1));
  // First row drawn at the content top.
  EXPECT_EQ(scene.at(366, 292), 0x1b1b1fu);
  EXPECT_FALSE(scene.state.field_slots[panel_field].has_value());
}

TEST(Panels, IllFormedTextsDoNotBreakPainting) {
  Scene scene;
  scene.state.tabs = {
      TabInfo{"\xff\xfe title", "https://x.example/\xc0", false, false, false, false}};
  scene.state.bookmarks = {bookmark("\xe2\x82 half", "https://b.example/")};
  scene.state.field_texts[panel_field] = "\xed\xa0\x80";  // an encoded surrogate
  // There is nothing to compare here: the loop passes if painting returns normally with broken
  // text in titles, addresses and the query.
  for (PanelKind kind : {PanelKind::QuickSwitch, PanelKind::Bookmarks}) {
    scene.state.panel = Panel{kind, {}};
    Paint paint = scene.paint();
    const PanelContent content = paint_panel_frame(paint, *scene.state.panel);
    if (kind == PanelKind::QuickSwitch) {
      paint_quick_switch_panel(paint, content);
    } else {
      paint_bookmarks_panel(paint, content);
    }
  }
  scene.state.field_texts[panel_field] = "";
  // A bookmark with an ill-formed title is kept in the list rather than dropped.
  EXPECT_EQ(bookmark_entries(scene.state).size(), 1u);
}

}  // namespace
}  // namespace lumarind
