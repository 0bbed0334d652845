/*
 * Pins the rules of the shared browser state and the value types around it: how commands compare
 * and turn into text, which panels page or filter, what resetting keeps and which hit region wins.
 * Tests that change an AppState build their own, while with_app_state lends out the one shared
 * state for the length of a call and refuses a second call inside the first. The test of the
 * defaults reads that shared state, so other tests must leave it unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/headless/headless.h"
#include "state/app_state.h"
#include "support/fakes.h"
#include "support/temp_folder.h"

namespace lumarind {
namespace {

// No value means adding a shortcut; an index, 0 included, means editing that one.
Panel editor(std::optional<std::size_t> editing) { return {PanelKind::ShortcutEditor, editing}; }

TEST(Command, EqualityComparesOnlyTheIdentifyingPayload) {
  using K = CommandKind;
  // An editor without an index must differ from one on index 0, so absence is compared as well as
  // the number.
  const struct {
    Command a, b;
    bool equal;
  } cases[] = {
      {Command::with_index(K::SelectTab, 2), Command::with_index(K::SelectTab, 2), true},
      {Command::with_index(K::SelectTab, 2), Command::with_index(K::SelectTab, 3), false},
      {Command::with_index(K::SelectTab, 2), Command::with_index(K::CloseTab, 2), false},
      {Command::with_index(K::FocusField, 0), Command::with_index(K::FocusField, 1), false},
      {Command::with_delta(K::TurnPage, 1), Command::with_delta(K::TurnPage, -1), false},
      {Command::with_delta(K::SeekTrack, 10), Command::with_delta(K::SeekTrack, 10), true},
      // Payloads a kind does not take are ignored.
      {Command::with_index(K::NewTab, 1), Command::with_index(K::NewTab, 2), true},
      {Command::with_delta(K::SelectTab, 1), Command::with_delta(K::SelectTab, 2), true},
      {Command::with_panel(K::OpenPanel, {PanelKind::Tools}),
       Command::with_panel(K::OpenPanel, {PanelKind::Tools}), true},
      {Command::with_panel(K::OpenPanel, {PanelKind::Tools}),
       Command::with_panel(K::DockOpenPanel, {PanelKind::Tools}), false},
      {Command::with_panel(K::OpenPanel, {PanelKind::Tools}),
       Command::with_panel(K::OpenPanel, {PanelKind::Music}), false},
      {Command::with_panel(K::OpenPanel, editor(std::nullopt)),
       Command::with_panel(K::OpenPanel, editor(0)), false},
      {Command::with_panel(K::OpenPanel, editor(3)), Command::with_panel(K::OpenPanel, editor(3)),
       true},
      // `editing` only matters for the shortcut editor.
      {Command::with_panel(K::OpenPanel, {PanelKind::Tools, 4}),
       Command::with_panel(K::OpenPanel, {PanelKind::Tools}), true},
      {Command{}, Command::of(K::None), true},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(test.a == test.b, test.equal) << describe(test.a) << " vs " << describe(test.b);
  }
}

TEST(Command, CodesNamesAndTextForm) {
  // The number itself is fixed, so inserting a kind before this one fails here.
  EXPECT_EQ(static_cast<std::uint32_t>(CommandKind::DockOpenPanel), 46u);
  for (std::uint32_t code = 0; code < command_kind_count; ++code) {
    const auto kind = static_cast<CommandKind>(code);
    // Going through the name and back also catches two kinds sharing a name, because the lookup
    // can return only one of them.
    EXPECT_EQ(command_kind_from_name(command_kind_name(kind)), kind) << code;
  }
  // Unlike equality, parsing is strict: a payload that the kind does not take makes the whole text
  // invalid, as in NewTab:1, and so does a missing one.
  const struct {
    const char* text;
    std::optional<Command> command;
  } cases[] = {
      {"NewTab", Command::of(CommandKind::NewTab)},
      {"SelectTab:2", Command::with_index(CommandKind::SelectTab, 2)},
      {"TurnPage:-1", Command::with_delta(CommandKind::TurnPage, -1)},
      {"OpenPanel:QuickSwitch",
       Command::with_panel(CommandKind::OpenPanel, {PanelKind::QuickSwitch})},
      {"OpenPanel:ShortcutEditor:3", Command::with_panel(CommandKind::OpenPanel, editor(3))},
      {"NewTab:1", std::nullopt},
      {"SelectTab", std::nullopt},
      {"SelectTab:x", std::nullopt},
      {"OpenPanel:Tools:3", std::nullopt},
      {"OpenPanel:Nowhere", std::nullopt},
      {"Bogus", std::nullopt},
  };
  for (const auto& test : cases) {
    const auto parsed = parse_command(test.text);
    EXPECT_EQ(parsed.has_value(), test.command.has_value()) << test.text;
    if (parsed && test.command) {
      EXPECT_EQ(*parsed, *test.command) << test.text;
      EXPECT_EQ(describe(*parsed), test.text);
    }
  }
}

TEST(Panel, TitlesHeightsAndFocus) {
  EXPECT_EQ(panel_title({PanelKind::QuickSwitch}), "Quick switch");
  EXPECT_EQ(panel_title(editor(std::nullopt)), "Add shortcut");
  EXPECT_EQ(panel_title(editor(0)), "Edit shortcut");
  EXPECT_EQ(panel_title({PanelKind::KeyboardShortcuts}), "Keyboard shortcuts");
  EXPECT_EQ(panel_card_height(PanelKind::Appearance), 447.0f);
  EXPECT_EQ(panel_card_height(PanelKind::Stopwatch), 239.0f);
  EXPECT_EQ(panel_focus(PanelKind::Bookmarks).field, 2u);
  EXPECT_TRUE(panel_focus(PanelKind::Bookmarks).select_all);
  EXPECT_EQ(panel_focus(PanelKind::Scratchpad).field, 4u);
  EXPECT_FALSE(panel_focus(PanelKind::Scratchpad).select_all);
  EXPECT_FALSE(panel_focus(PanelKind::Music).field.has_value());
}

TEST(Panel, OnlyTheListPanelsPageAndOnlyTheSearchableOnesFilter) {
  for (std::size_t i = 0; i < panel_kind_count; ++i) {
    const auto kind = static_cast<PanelKind>(i);
    // Panel kinds outside the three named in this loop must be neither paged nor filtered, so a
    // new list panel has to be added here.
    const bool searchable = kind == PanelKind::Bookmarks || kind == PanelKind::QuickSwitch;
    EXPECT_EQ(is_filtered_list(kind), searchable) << panel_name(kind);
    EXPECT_EQ(is_paged_list(kind), searchable || kind == PanelKind::KeyboardShortcuts)
        << panel_name(kind);
  }
}

TEST(AppState, ShortcutScrollStopsAtTheLastFullRow) {
  // The scroll counts single shortcuts, not rows: 12 in rows of 8 stop at 12 - 8 = 4. With 3 in
  // rows of 4 an unsigned subtraction would wrap, so the result must be held at 0.
  const struct {
    std::size_t shortcuts, per_row, max;
  } cases[] = {{0, 4, 0}, {4, 4, 0}, {3, 4, 0}, {5, 4, 1}, {12, 8, 4}};
  for (const auto& c : cases) {
    AppState state;
    state.preferences.links.resize(c.shortcuts);
    state.shortcuts_per_row = c.per_row;
    EXPECT_EQ(max_shortcut_scroll(state), c.max) << c.shortcuts << " in rows of " << c.per_row;
  }
}

TEST(AppState, FirstAccessGivesTheDefaults) {
  // These values are seen only if nothing has written to the shared state earlier in the process.
  with_app_state([](AppState& state) {
    EXPECT_FALSE(state.panel.has_value());
    ASSERT_EQ(state.tabs.size(), 1u);
    EXPECT_EQ(state.tabs[0], TabInfo{});
    EXPECT_TRUE(state.home_is_showing());
    EXPECT_EQ(state.scale, 1.0f);
    EXPECT_EQ(state.wave_time, 5.25f);
    EXPECT_EQ(state.layout_width, 880.0f);
    EXPECT_EQ(state.list_page_count, 1u);
    EXPECT_TRUE(state.motion_enabled);
    EXPECT_EQ(state.canvas.width, 0u);
  });
}

TEST(AppStateDeathTest, NestedAccessStopsTheProgram) {
  // The statement runs in a child process, so the stop does not end the test program or touch its
  // shared state; the message is matched against standard error.
  EXPECT_DEATH(with_app_state([](AppState&) { with_app_state([](AppState&) {}); }),
               "nested access to the application state");
}

TEST(AppState, AccessEndsWithTheCallEvenWhenItThrows) {
  EXPECT_THROW(with_app_state([](AppState&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  // If the throw above had left the access open, this call would count as nested and stop the
  // program.
  EXPECT_NO_FATAL_FAILURE(with_app_state([](AppState&) {}));
}

TEST(AppState, ResetOverlaysKeepsFieldsTabsAndData) {
  AppState state;
  state.panel = Panel{PanelKind::Bookmarks};
  state.hover = state.pressed = state.keyboard_focus = Command::of(CommandKind::NewTab);
  // A default Instant is still a value, so the optional counts as set until the reset clears it.
  state.orbit_started = Instant{};
  state.list_page = 3;
  state.notice = Notice{Instant{}, "Note saved"};
  state.field_texts[2] = "query";
  state.tabs.push_back({"t", "https://a.example/"});
  reset_overlays(state);
  EXPECT_FALSE(state.panel || state.orbit_started || state.notice);
  EXPECT_TRUE(state.hover.is_none() && state.pressed.is_none() && state.keyboard_focus.is_none());
  EXPECT_EQ(state.list_page, 0u);
  EXPECT_EQ(state.field_texts[2], "query");
  EXPECT_EQ(state.tabs.size(), 2u);
}

TEST(AppState, MotionNeedsBothThePreferenceAndTheSystem) {
  const testing::TempFolder folder;
  // This folder is never created, so the preference stays at its default of on and the last
  // argument alone decides motion_enabled. Loading twice into one state shows that the flag is
  // worked out again each time.
  const auto profile = folder.path() / "missing";
  AppState state;
  load_persisted(state, profile, false);
  EXPECT_TRUE(state.preferences.motion);
  EXPECT_FALSE(state.motion_enabled);
  load_persisted(state, profile, true);
  EXPECT_TRUE(state.motion_enabled);
}

TEST(HitRegions, LaterRegionsLieOnTopAndEdgesAreHalfOpen) {
  // The small region spans 10 to 30 on both axes. Its left and top edges belong to it and the
  // right and bottom do not, so (30, 30) falls through to the region below, and x = 100 is outside
  // both. Inert is a real answer, distinct from none.
  const std::vector<HitRegion> regions = {
      {0, 0, 100, 100, Command::of(CommandKind::Inert)},
      {10, 10, 20, 20, Command::with_index(CommandKind::SelectTab, 1)},
  };
  EXPECT_EQ(command_at(regions, 10, 10), Command::with_index(CommandKind::SelectTab, 1));
  EXPECT_EQ(command_at(regions, 30, 30), Command::of(CommandKind::Inert));
  EXPECT_EQ(command_at(regions, 29.9f, 29.9f), Command::with_index(CommandKind::SelectTab, 1));
  EXPECT_TRUE(command_at(regions, 100, 50).is_none());
  EXPECT_TRUE(command_at(regions, -1, 5).is_none());
}

TEST(Browser, StartsWithOneHomeTabAndThreeProfiles) {
  HeadlessPlatform platform;
  FakeWindow window;
  const auto browser = make_browser("/profile", platform, window);
  // Equal addresses mean the browser refers to these objects instead of copying them, so both must
  // outlive it.
  EXPECT_EQ(&browser.platform, &platform);
  EXPECT_EQ(&browser.hwnd, &window);
  ASSERT_EQ(browser.tab_list.size(), 1u);
  EXPECT_TRUE(browser.tab_list[0].is_home());
  EXPECT_EQ(browser.tab_list[0].id, 1u);
  EXPECT_EQ(browser.last_tab_id, 1u);
  EXPECT_EQ(browser.web_contexts[0].user_data_folder, "/profile");
  EXPECT_EQ(browser.web_contexts[1].user_data_folder, "/profile/KOVA");
  EXPECT_EQ(browser.web_contexts[2].user_data_folder, "/profile/KOVA-Watch-Party");
}

}  // namespace
}  // namespace lumarind
