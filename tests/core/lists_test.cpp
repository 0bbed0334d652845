/*
 * Checks how keyboard navigation is worked out from the regions that painting leaves in the state.
 * Focus stops are the actionable regions, and list items are the narrower set of rows in a panel;
 * both can be walked forwards and backwards with wrapping. `list_choice` then turns the selected
 * row, or else the typed text, into one command. The states are filled by hand, so no window or
 * session is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"

namespace lumarind {
namespace {

// Position matters through `y` alone here: it tells a panel's own regions from those behind it.
HitRegion region(float y, Command command) { return HitRegion{10, y, 50, 20, command}; }

Command tab(std::uint64_t i) { return Command::with_index(CommandKind::SelectTab, i); }
Command field(std::uint64_t i) { return Command::with_index(CommandKind::FocusField, i); }
Command shortcut(std::uint64_t i) { return Command::with_index(CommandKind::OpenShortcut, i); }
Command bookmark(std::uint64_t i) { return Command::with_index(CommandKind::OpenBookmark, i); }

// Turns commands into text, so a failed comparison prints readable names.
std::vector<std::string> names(const std::vector<Command>& commands) {
  std::vector<std::string> out;
  for (const Command& c : commands) out.push_back(describe(c));
  return out;
}

using Names = std::vector<std::string>;

TEST(FocusStops, TakeActionableRegionsOnceInPaintingOrder) {
  AppState state;
  // The inert region and the one with an empty command are no stops. Duplicates are found by
  // command, and the order is that of this list, not of the vertical positions.
  state.hit_regions = {
      region(0, Command::of(CommandKind::Inert)),
      region(0, tab(0)),
      region(5, Command::of(CommandKind::Minimize)),
      region(40, field(0)),
      region(0, tab(0)),  // the same tab again: one stop
      region(200, {}),
      region(300, tab(1)),
  };
  EXPECT_EQ(names(focus_stops(state)),
            (Names{"SelectTab:0", "Minimize", "FocusField:0", "SelectTab:1"}));

  // With a panel open only the panel's regions (top edge at 93 or lower) count.
  state.panel = Panel{PanelKind::Bookmarks, std::nullopt};
  // The edge is inclusive: 93 counts and 92.5 does not. The tab painted at 300 also stays, ahead
  // of the bookmark because it comes earlier in the list.
  state.hit_regions.push_back(region(93, bookmark(0)));
  state.hit_regions.push_back(region(92.5f, Command::of(CommandKind::NewTab)));
  EXPECT_EQ(names(focus_stops(state)), (Names{"SelectTab:1", "OpenBookmark:0"}));
}

TEST(FocusStops, TabAndShiftTabWrapAndStartAtTheEnds) {
  AppState state;
  // Without regions there is no stop to go to, and the result is empty instead of a command of
  // kind None.
  EXPECT_FALSE(next_focus_stop(state, false).has_value());

  state.hit_regions = {region(0, tab(0)), region(40, field(0)), region(0, tab(1))};
  // Not on a stop: Tab to the first, Shift+Tab to the last.
  EXPECT_EQ(describe(*next_focus_stop(state, false)), "SelectTab:0");
  EXPECT_EQ(describe(*next_focus_stop(state, true)), "SelectTab:1");

  // On the last of three stops, forward wraps to the first and backward goes to the one in the
  // middle.
  state.keyboard_focus = tab(1);
  EXPECT_EQ(describe(*next_focus_stop(state, false)), "SelectTab:0");
  EXPECT_EQ(describe(*next_focus_stop(state, true)), "FocusField:0");

  // A focused field is the current stop, whatever keyboard_focus says.
  state.focused_field = 0;
  EXPECT_EQ(describe(current_focus_stop(state)), "FocusField:0");
  // `keyboard_focus` still names the last tab, from which forward would wrap to "SelectTab:0".
  // Starting from the field in the middle, it leads to that last tab.
  EXPECT_EQ(describe(*next_focus_stop(state, false)), "SelectTab:1");
  EXPECT_EQ(describe(*next_focus_stop(state, true)), "SelectTab:0");
}

AppState quick_switch() {
  AppState state;
  state.panel = Panel{PanelKind::QuickSwitch, std::nullopt};
  state.tabs = {TabInfo{"Home page", "", false, false, false, false},
                TabInfo{"News Today", "https://news.example/", false, false, false, false}};
  // Replaces the default shortcuts, so index 0 is known to be this one.
  state.preferences.links = {Shortcut{"GitHub", "https://github.com/"}};
  state.bookmarks = {Bookmark{"Recipes", "https://food.example/"}};
  state.hit_regions = {
      region(10, tab(1)),  // in the tab strip, behind the panel
      region(100, Command::with_index(CommandKind::FocusField, 2)),
      region(140, tab(0)),
      region(160, tab(1)),
      region(180, shortcut(0)),
      region(200, bookmark(0)),
      region(220, Command::of(CommandKind::ImportBookmarks)),
  };
  return state;
}

TEST(ListItems, AreTheRowsOfThePanelWithTheirLabels) {
  const AppState state = quick_switch();
  const std::vector<ListItem> items = list_items(state);
  // Seven regions give four rows: the tab at 10 lies above the panel, and the text field and the
  // import button are not list entries.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(describe(items[0].command), "SelectTab:0");
  // Labels are looked up by the index in the command: a tab gives its title, a shortcut its name,
  // a bookmark its title.
  EXPECT_EQ(items[1].label, "News Today");
  EXPECT_EQ(items[2].label, "GitHub");
  EXPECT_EQ(items[3].label, "Recipes");
}

TEST(ListItems, UpAndDownWrap) {
  AppState state = quick_switch();
  // With nothing selected, down starts at the first row and up at the last.
  EXPECT_EQ(describe(*next_list_item(state, false)), "SelectTab:0");
  EXPECT_EQ(describe(*next_list_item(state, true)), "OpenBookmark:0");
  state.keyboard_focus = bookmark(0);
  EXPECT_EQ(describe(*next_list_item(state, false)), "SelectTab:0");
  EXPECT_EQ(describe(*next_list_item(state, true)), "OpenShortcut:0");
  // The rows come from the regions, so clearing those leaves nothing to select even though the
  // panel is open.
  state.hit_regions.clear();
  EXPECT_FALSE(next_list_item(state, false).has_value());
}

TEST(ListChoice, QuickSwitchMatchesLabelsIgnoringAsciiCase) {
  struct Case {
    std::string filter;
    std::string expected;
  };
  // The text is trimmed and must equal a whole label. "News" is just the start of "News Today", so
  // it is submitted as typed, as is the empty text.
  const Case cases[] = {
      {"  news today \t", "SelectTab:1"},
      {"GITHUB", "OpenShortcut:0"},
      {"recipes", "OpenBookmark:0"},
      {"News", "SubmitField:2"},
      {"", "SubmitField:2"},
  };
  AppState state = quick_switch();
  for (const Case& c : cases) {
    state.field_texts[panel_field] = c.filter;
    EXPECT_EQ(describe(list_choice(state)), c.expected) << c.filter;
  }
  // The keyboard-selected row wins over the text.
  state.keyboard_focus = shortcut(0);
  // The text names the bookmark, yet the selected shortcut is the one taken.
  state.field_texts[panel_field] = "recipes";
  EXPECT_EQ(describe(list_choice(state)), "OpenShortcut:0");
}

TEST(ListChoice, BookmarksTakeTheFirstRowOrNothing) {
  AppState state = quick_switch();
  state.panel = Panel{PanelKind::Bookmarks, std::nullopt};
  state.field_texts[panel_field] = "recipes";
  // In this panel the text does not pick a row. The first row is a tab because the regions of the
  // quick switch are reused.
  EXPECT_EQ(describe(list_choice(state)), "SelectTab:0");
  // What remains is the tab behind the panel and the text field, neither of which is a row. Unlike
  // the quick switch, this panel then does not submit the field.
  state.hit_regions.resize(2);
  EXPECT_EQ(list_choice(state).kind, CommandKind::None);

  state.panel = Panel{PanelKind::Tools, std::nullopt};
  EXPECT_EQ(list_choice(state).kind, CommandKind::None);
}

}  // namespace
}  // namespace lumarind
