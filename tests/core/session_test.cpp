// The core driven through the headless platform: start-up, keys, commands,
// the tick and the save rules, as a user meets them.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/core.h"
#include "files/files.h"
#include "fixture.h"
#include "host/host.h"
#include "platform/headless/headless.h"
#include "state/notices.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;

// Drives a whole session on the headless platform, where time moves only when a test advances it
// and painting, focus, dialogs and shell calls can be inspected or made to fail. Most tests put
// their files in the profile first, then start, send commands or keys, and read the state back.
// What must survive is read again from disk or after a restart, so a change held only in memory
// does not pass. The fixed intervals matter: ticks come every 35 ms and the clock every 10 s, and
// the waits in the tests are worked out from them.
TEST_F(CoreSession, StartUpShowsOneHomeTabWithBothTimers) {
  config_.first_argument = "http://example.com/";
  start();
  EXPECT_TRUE(platform_->window_shown());
  EXPECT_FALSE(platform_->window_parked());
  EXPECT_EQ(platform_->timer_interval(animation_timer), Duration(35ms));
  EXPECT_EQ(platform_->timer_interval(clock_timer), Duration(10'000ms));
  Browser& browser = session_->browser();
  ASSERT_EQ(browser.tab_list.size(), 1u);
  EXPECT_EQ(browser.tab_list[0].id, 1u);
  EXPECT_TRUE(browser.tab_list[0].is_home());
  EXPECT_EQ(browser.profile_dir, profile_);
  // This web context keeps its data in a folder of its own below the profile.
  EXPECT_EQ(browser.web_contexts[1].user_data_folder, profile_ / "KOVA");
  // A plain-HTTP first argument is ignored.
  EXPECT_EQ(platform_->web_view_creation_attempts(), 0u);

  // Finishing must stop the timer as well as close the window.
  session_->finish();
  EXPECT_TRUE(platform_->window_closed());
  EXPECT_FALSE(platform_->timer_interval(animation_timer).has_value());
}

TEST_F(CoreSession, SmokeModeParksTheWindowAndStillAnimates) {
  config_.environment["LUMARIND_SMOKE"] = "";
  start();
  EXPECT_TRUE(platform_->window_parked());
  // An ordinary window stops its waves when another is in front; a parked one must not, or nothing
  // would move in this mode.
  platform_->set_foreground(false);
  const float before = read([](AppState& s) { return s.wave_time; });
  // Ten ticks of 35 ms.
  platform_->advance(350ms);
  EXPECT_GT(read([](AppState& s) { return s.wave_time; }), before);
}

// A window that cannot be made gives a null session, and run_browser must cope with that. It ends
// with 0, unlike a refused profile claim, which ends with 1.
TEST_F(CoreSession, NoWindowMeansAQuietEnd) {
  config_.fail_window_creation = true;
  HeadlessPlatform platform(config_);
  EXPECT_EQ(Session::start(platform), nullptr);
  EXPECT_EQ(run_browser(platform), 0);
}

TEST_F(CoreSession, TheTickRepaintsOnlyForWhatMoves) {
  config_.client_area_animations = false;  // a still home page
  start();
  platform_->advance(400ms);  // past the first fade-in
  const std::size_t idle = platform_->paint_count();
  // Brings the time to 9.4 s, still short of the first 10 s clock tick.
  platform_->advance(9'000ms);
  EXPECT_EQ(platform_->paint_count(), idle) << "nothing moves on an idle home page";
  // Now at 10.4 s, so the clock has fired exactly once.
  platform_->advance(1'000ms);
  EXPECT_EQ(platform_->paint_count(), idle + 1) << "the clock timer repaints the home page";

  // A panel hides the clock: the 10 s timer no longer repaints.
  open(PanelKind::Tools);
  platform_->advance(400ms);
  const std::size_t with_panel = platform_->paint_count();
  // Long enough for two clock ticks, neither of which may paint.
  platform_->advance(20'000ms);
  EXPECT_EQ(platform_->paint_count(), with_panel);

  // A notice repaints every tick and goes within one tick of 2.25 s.
  run(CommandKind::OpenVpnSettings);
  platform_->set_shell_succeeds(false);
  run(CommandKind::OpenVpnSettings);
  ASSERT_EQ(notice(), notices::vpn_settings_failed);
  const std::size_t shown = platform_->paint_count();
  // This is 64 ticks of 35 ms, the last of them 10 ms before the notice is due to go.
  platform_->advance(2'240ms);
  EXPECT_TRUE(notice().has_value());
  // Sixty rather than 64 leaves a little room in the count while still ruling out a notice that is
  // painted just once.
  EXPECT_GE(platform_->paint_count(), shown + 60);
  // The 65th tick comes at 2.275 s, the first one past 2.25 s.
  platform_->advance(35ms);
  EXPECT_FALSE(notice().has_value());
  const std::size_t gone = platform_->paint_count();
  // With the notice gone, the ticks must go back to painting nothing.
  platform_->advance(1'000ms);
  EXPECT_EQ(platform_->paint_count(), gone);
}

TEST_F(CoreSession, MinimizedWindowTicksForNothing) {
  start();
  platform_->user_minimize();
  // Lets the session take in the minimizing before any time passes.
  platform_->pump();
  const float before = read([](AppState& s) { return s.wave_time; });
  platform_->advance(1'000ms);
  EXPECT_EQ(read([](AppState& s) { return s.wave_time; }), before);
}

// The background advances by the time since the last tick, at most 0.09 s of
// it, over 3.28; the tick clock runs on behind a panel or a background window.
TEST_F(CoreSession, TheBackgroundStepIsTheCappedTimeSinceTheLastTick) {
  start();
  // Gets the opening fade-in out of the way, so the step is measured on a settled page.
  platform_->advance(400ms);
  auto wave = [] { return read([](AppState& s) { return s.wave_time; }); };
  // About 0.0107 for a normal tick, against about 0.0274 at the cap.
  const float one_tick = 0.035f / 3.28f;
  const float capped = 0.09f / 3.28f;

  float before = wave();
  platform_->advance(35ms);
  EXPECT_NEAR(wave() - before, one_tick, 1e-5f);

  // Minimized, the tick does nothing: the first one after stands for 5 s.
  platform_->user_minimize();
  platform_->pump();
  platform_->advance(5'000ms);
  // Read after the 5 s wait, so the difference below holds just the first step after restoring.
  // Uncapped, that step would be about 1.52 and the waves would jump.
  before = wave();
  platform_->user_restore();
  platform_->pump();
  platform_->advance(35ms);
  EXPECT_NEAR(wave() - before, capped, 1e-5f);

  // Behind a panel, or with another window in front, the waves stand still,
  // yet the next step is one tick again.
  open(PanelKind::Tools);
  before = wave();
  platform_->advance(2'000ms);
  EXPECT_EQ(wave(), before);
  run(CommandKind::ClosePanel);
  platform_->set_foreground(false);
  platform_->advance(2'000ms);
  EXPECT_EQ(wave(), before);
  platform_->set_foreground(true);
  platform_->advance(35ms);
  // Had the tick clock stopped along with the waves, this step would have been the capped one.
  EXPECT_NEAR(wave() - before, one_tick, 1e-5f);
}

TEST_F(CoreSession, PanelsOpenWithTheirFocusAndReloadTheirFields) {
  Preferences saved;
  saved.notes = "kept";
  // Written before start, because the session reads its preferences while starting.
  ASSERT_TRUE(save_preferences(profile_, saved));
  start();

  open(PanelKind::Scratchpad);
  EXPECT_EQ(platform_->focused_field(), scratchpad_field);
  EXPECT_EQ(platform_->field_text(scratchpad_field), "kept");
  // The caret goes after the text, with nothing selected.
  EXPECT_EQ(platform_->field(scratchpad_field).selection_start, 4u);
  ASSERT_TRUE(platform_->type_text(" and more"));
  platform_->pump();
  EXPECT_EQ(platform_->field_text(scratchpad_field), "kept and more");

  // Opening it again is a reset, not a toggle: the saved note comes back.
  open(PanelKind::Scratchpad);
  EXPECT_EQ(panel(), PanelKind::Scratchpad);
  // The typed words were never saved, so reopening discards them.
  EXPECT_EQ(platform_->field_text(scratchpad_field), "kept");

  open(PanelKind::QuickSwitch);
  EXPECT_EQ(platform_->focused_field(), panel_field);
  open(PanelKind::Tools);
  // Tools has no field of its own; focus must go back to the main window, or typing would still
  // reach the field of the panel before.
  EXPECT_EQ(platform_->focus_holder(), FocusHolder::MainWindow);
  EXPECT_FALSE(read([](AppState& s) { return s.focused_field; }).has_value());

  // Editing a shortcut that does not exist opens nothing.
  open(PanelKind::ShortcutEditor, 99);
  EXPECT_FALSE(panel().has_value());
  // Index 1 is the second of the default shortcuts, and the editor starts with its stored name and
  // address.
  open(PanelKind::ShortcutEditor, 1);
  EXPECT_EQ(platform_->field_text(panel_field), "YouTube");
  EXPECT_EQ(platform_->field_text(shortcut_address_field), "https://www.youtube.com/");

  key("escape");
  EXPECT_FALSE(panel().has_value());
}

TEST_F(CoreSession, OpeningAPanelDropsTheNotice) {
  start();
  // A failing shell call is a simple way to get a notice on the screen.
  platform_->set_shell_succeeds(false);
  run(CommandKind::OpenVpnSettings);
  ASSERT_TRUE(notice().has_value());
  open(PanelKind::Music);
  EXPECT_FALSE(notice().has_value());
}

// Plain Enter belongs to the text. The field stores it as a carriage return and line feed, and the
// note is saved with that pair unchanged.
TEST_F(CoreSession, ScratchpadSavesWithCtrlEnterOnly) {
  start();
  open(PanelKind::Scratchpad);
  ASSERT_TRUE(platform_->type_text("line one"));
  key("enter");
  EXPECT_EQ(panel(), PanelKind::Scratchpad);
  EXPECT_EQ(platform_->field_text(scratchpad_field), "line one\r\n");
  ASSERT_TRUE(platform_->type_text("two"));
  key("ctrl+enter");
  EXPECT_FALSE(panel().has_value());
  EXPECT_EQ(notice(), "Note saved");
  EXPECT_EQ(load_preferences(profile_).notes, "line one\r\ntwo");
}

// A change must reach the disk before it counts in memory. With failing saves, theme and motion
// therefore keep their defaults, and the restart shows that nothing was half written.
TEST_F(CoreSession, FailedSavesChangeNothingAlsoAfterARestart) {
  start();
  make_saves_fail();
  run(Command::with_index(CommandKind::SetTheme, 3));
  EXPECT_EQ(notice(), "Could not save your changes.");
  EXPECT_EQ(read([](AppState& s) { return s.preferences.theme; }), 0u);
  run(CommandKind::ToggleMotion);
  EXPECT_TRUE(read([](AppState& s) { return s.preferences.motion; }));

  open(PanelKind::Scratchpad);
  ASSERT_TRUE(platform_->type_text("draft"));
  run(CommandKind::SaveNote);
  // Closing the panel here would lose the draft, which exists nowhere else.
  EXPECT_EQ(panel(), PanelKind::Scratchpad) << "the panel stays open";
  EXPECT_EQ(notice(), "Could not save your changes.");

  restart();
  EXPECT_EQ(read([](AppState& s) { return s.preferences; }), Preferences{});
  EXPECT_FALSE(std::filesystem::exists(profile_ / "shell-v1.json"));

  // Clears the fault hook, which is not part of the session and so outlasts a restart; saving
  // works again from here.
  files::set_fault_hook(nullptr);
  run(Command::with_index(CommandKind::SetTheme, 4));
  run(Command::with_index(CommandKind::SetTheme, 5));  // no such theme
  restart();
  // Theme 4 was saved and the refused 5 did not replace it.
  EXPECT_EQ(read([](AppState& s) { return s.preferences.theme; }), 4u);
}

// Motion needs both the preference and the system's consent. Toggling twice turns the preference
// off and on again, yet the effective setting stays off.
TEST_F(CoreSession, MotionFollowsThePreferenceOnlyWhereTheSystemAllows) {
  config_.client_area_animations = false;
  start();
  EXPECT_FALSE(read([](AppState& s) { return s.motion_enabled; }));
  run(CommandKind::ToggleMotion);
  run(CommandKind::ToggleMotion);
  EXPECT_TRUE(read([](AppState& s) { return s.preferences.motion; }));
  EXPECT_FALSE(read([](AppState& s) { return s.motion_enabled; }));
}

TEST_F(CoreSession, ShortcutEditorRefusesAddingPastOneHundredButEdits) {
  Preferences full;
  // New preferences already hold the default shortcuts; without clearing them the list would pass
  // one hundred.
  full.links.clear();
  for (int i = 0; i < 100; ++i) {
    full.links.push_back(*make_shortcut("Site " + std::to_string(i),
                                        "https://site" + std::to_string(i) + ".example/"));
  }
  ASSERT_TRUE(save_preferences(profile_, full));
  start();

  open(PanelKind::ShortcutEditor);
  ASSERT_TRUE(platform_->type_text("New"));
  key("enter");  // on to the address field
  EXPECT_EQ(platform_->focused_field(), shortcut_address_field);
  ASSERT_TRUE(platform_->type_text("new.example"));
  // Enter in the last field submits the editor.
  key("enter");
  EXPECT_EQ(notice(), "Remove a shortcut before adding another.");
  EXPECT_EQ(read([](AppState& s) { return s.preferences.links.size(); }), 100u);

  open(PanelKind::ShortcutEditor, 7);
  // Saving an existing entry adds nothing, so the limit must not stop it.
  run(CommandKind::SaveShortcut);
  EXPECT_FALSE(panel().has_value());
  open(PanelKind::ShortcutEditor, 7);
  // The editor opens with the old name in its field; selecting it all makes the typed text replace
  // it.
  platform_->press_key(letter_key('A'), {true, false, false});  // select all
  ASSERT_TRUE(platform_->type_text("Renamed"));
  run(CommandKind::SaveShortcut);
  EXPECT_FALSE(panel().has_value());
  // The entry keeps its position in the list, and the new name has reached the disk.
  EXPECT_EQ(load_preferences(profile_).links[7].name, "Renamed");
}

TEST_F(CoreSession, ShortcutsAreValidatedAddedIntoViewAndRemoved) {
  Preferences many;
  for (int i = 0; i < 8; ++i) {
    // These come after the four default shortcuts and make twelve, so the one added below becomes
    // the thirteenth, at index 12.
    many.links.push_back(*make_shortcut("Extra " + std::to_string(i),
                                        "https://extra" + std::to_string(i) + ".example/"));
  }
  ASSERT_TRUE(save_preferences(profile_, many));
  start();
  open(PanelKind::ShortcutEditor);
  ASSERT_TRUE(platform_->type_text("Plain"));
  run(Command::with_index(CommandKind::FocusField, shortcut_address_field));
  ASSERT_TRUE(platform_->type_text("http://plain.example/"));
  run(CommandKind::SaveShortcut);
  // The name is fine; the plain HTTP address alone causes the refusal.
  EXPECT_EQ(notice(), "Enter a name and a valid HTTPS address.");
  EXPECT_EQ(panel(), PanelKind::ShortcutEditor);

  // Opening the editor again clears the refused entry.
  open(PanelKind::ShortcutEditor);
  ASSERT_TRUE(platform_->type_text("Docs"));
  run(Command::with_index(CommandKind::FocusField, shortcut_address_field));
  ASSERT_TRUE(platform_->type_text("docs.example/start"));
  run(CommandKind::SaveShortcut);
  EXPECT_FALSE(panel().has_value());
  const auto links = read([](AppState& s) { return s.preferences.links; });
  ASSERT_EQ(links.size(), 13u);
  // An address typed without a scheme is completed to HTTPS.
  EXPECT_EQ(links[12].address, "https://docs.example/start");
  // The new tile is in view: the last row of tiles is shown.
  const auto [scroll, per_row] =
      read([](AppState& s) { return std::pair(s.shortcut_scroll, s.shortcuts_per_row); });
  // If all the tiles fitted there would be nothing to scroll, and the next check would prove
  // nothing.
  ASSERT_LT(per_row, 13u);
  // The scroll value is the index of the first tile shown: with five to a row it would be 8,
  // showing tiles 8 to 12.
  EXPECT_EQ(scroll, 13u - per_row);

  // RemoveShortcut acts only inside the editor of that shortcut.
  run(CommandKind::RemoveShortcut);
  EXPECT_EQ(read([](AppState& s) { return s.preferences.links.size(); }), 13u);
  open(PanelKind::ShortcutEditor, 0);
  run(CommandKind::RemoveShortcut);
  EXPECT_FALSE(panel().has_value());
  EXPECT_EQ(load_preferences(profile_).links.size(), 12u);
  // YouTube was second and moves up when the first entry is removed.
  EXPECT_EQ(load_preferences(profile_).links[0].name, "YouTube");
}

// With the four default shortcuts and two shown at a time, the scroll runs from 0 to 2; with three
// pages, the page runs from 0 to 2. Requests beyond either end stop there.
TEST_F(CoreSession, ScrollingAndPagingStayInRange) {
  start();
  with_app_state([](AppState& s) {
    s.shortcuts_per_row = 2;
    s.list_page_count = 3;
  });
  struct Step {
    Command command;
    std::size_t scroll, page;
  };
  // The steps build on one another: scrolling by 100 starts from 1 and ends at 2. The deltas of
  // two thousand million lie near the limit of a 32-bit integer, so the clamping must also hold
  // for extreme requests.
  const Step steps[] = {
      {Command::with_delta(CommandKind::ScrollShortcuts, 1), 1, 0},
      {Command::with_delta(CommandKind::ScrollShortcuts, 100), 2, 0},
      {Command::with_delta(CommandKind::ScrollShortcuts, -1), 1, 0},
      {Command::with_delta(CommandKind::ScrollShortcuts, -2'000'000'000), 0, 0},
      {Command::with_delta(CommandKind::TurnPage, 1), 0, 1},
      {Command::with_delta(CommandKind::TurnPage, 2'000'000'000), 0, 2},
      {Command::with_delta(CommandKind::TurnPage, -5), 0, 0},
  };
  for (const Step& step : steps) {
    // Painting would rewrite the layout results; keep them for the check.
    with_app_state([](AppState& s) {
      s.shortcuts_per_row = 2;
      s.list_page_count = 3;
    });
    // Called directly, so the state is checked before anything can be painted.
    dispatch(session_->browser(), step.command);
    EXPECT_EQ(read([](AppState& s) { return s.shortcut_scroll; }), step.scroll)
        << describe(step.command);
    EXPECT_EQ(read([](AppState& s) { return s.list_page; }), step.page) << describe(step.command);
  }
}

TEST_F(CoreSession, OrbitKeepsTheBestScore) {
  Preferences saved;
  // The score to beat, loaded when the session starts.
  saved.orbit = 10;
  ASSERT_TRUE(save_preferences(profile_, saved));
  start();
  struct Game {
    int hits;
    std::uint32_t best;
  };
  // Seven hits leave the saved best at 10; twelve raise it to 12.
  for (const Game game : {Game{7, 10}, Game{12, 12}}) {
    open(PanelKind::Orbit);
    run(CommandKind::StartOrbit);
    for (int i = 0; i < game.hits; ++i) run(CommandKind::OrbitHit);
    // Lets the game run out by itself; no command ends it.
    platform_->advance(15'100ms);
    EXPECT_FALSE(read([](AppState& s) { return s.orbit_started; }).has_value());
    // The hits stay readable after the end, until another game starts.
    EXPECT_EQ(read([](AppState& s) { return s.orbit_hits; }),
              static_cast<std::uint32_t>(game.hits));
    EXPECT_EQ(load_preferences(profile_).orbit, game.best);
  }
  // A hit after the game does not count.
  run(CommandKind::OrbitHit);
  EXPECT_EQ(read([](AppState& s) { return s.orbit_hits; }), 12u);
}

TEST_F(CoreSession, StopwatchRunsPausesAndResets) {
  start();
  run(CommandKind::ToggleStopwatch);
  platform_->advance(1'500ms);
  run(CommandKind::ToggleStopwatch);
  // Time passing while paused must not be added to the 1.5 s already measured.
  platform_->advance(5'000ms);
  EXPECT_EQ(read([](AppState& s) { return s.stopwatch_elapsed; }), Duration(1'500ms));
  run(CommandKind::ToggleStopwatch);
  // Reset while running: it must stop the watch as well as clear it, or it would go on counting
  // from zero.
  run(CommandKind::ResetStopwatch);
  EXPECT_EQ(read([](AppState& s) { return s.stopwatch_elapsed; }), Duration(0ms));
  EXPECT_FALSE(read([](AppState& s) { return s.stopwatch_started; }).has_value());
}

TEST_F(CoreSession, TabWalksTheStopsAndEnterActsOnThem) {
  start();
  // Enter with no keyboard focus does nothing and lets the key through.
  key("enter");
  EXPECT_FALSE(panel().has_value());

  // The list describes the screen as it is now, so it is read again below once a panel is open.
  const std::vector<Command> stops = read([](AppState& s) { return focus_stops(s); });
  ASSERT_GE(stops.size(), 3u);
  // One past the last stop stands for not found; the assertion after the loop relies on it.
  std::size_t settings = stops.size();
  for (std::size_t i = 0; i < stops.size(); ++i) {
    // The settings button may carry either of these commands, and both are accepted.
    if (stops[i].kind == CommandKind::OpenSettings ||
        (stops[i].kind == CommandKind::OpenPanel && stops[i].panel.kind == PanelKind::Appearance)) {
      settings = i;
      break;
    }
  }
  ASSERT_LT(settings, stops.size()) << "a settings button is painted";
  // The first Tab lands on stop 0, so reaching the button takes settings + 1 presses.
  for (std::size_t i = 0; i <= settings; ++i) {
    key("tab");
    const Command expected = stops[i];
    // A stop that is a text field takes the platform's own focus; the others are recorded in
    // keyboard_focus.
    if (expected.kind == CommandKind::FocusField) {
      EXPECT_EQ(platform_->focused_field(), expected.index);
    } else {
      EXPECT_EQ(read([](AppState& s) { return s.keyboard_focus; }), expected) << i;
    }
  }
  // Space acts on the focused stop, which the loop has left on the settings button.
  key("space");
  EXPECT_EQ(panel(), PanelKind::Appearance);

  // Shift+Tab from nowhere goes to the last stop of the panel.
  const std::vector<Command> panel_stops = read([](AppState& s) { return focus_stops(s); });
  ASSERT_FALSE(panel_stops.empty());
  key("shift+tab");
  EXPECT_EQ(read([](AppState& s) { return s.keyboard_focus; }), panel_stops.back());
}

// Spaces alone are no request: Enter must neither leave the field, raise a notice nor create a web
// view.
TEST_F(CoreSession, SubmittingBlankOrRefusedTextKeepsTheField) {
  start();
  run(Command::with_index(CommandKind::FocusField, home_search_field));
  ASSERT_EQ(platform_->focused_field(), home_search_field);
  ASSERT_TRUE(platform_->type_text("   "));
  key("enter");
  EXPECT_EQ(platform_->focused_field(), home_search_field);
  EXPECT_FALSE(notice().has_value());
  EXPECT_EQ(platform_->web_view_creation_attempts(), 0u);
}

// The home page is not a page to bookmark, so the shortcut shows the list instead, with its field
// ready for typing.
TEST_F(CoreSession, BookmarkingTheHomePageOpensTheBookmarks) {
  start();
  key("ctrl+d");
  EXPECT_EQ(panel(), PanelKind::Bookmarks);
  EXPECT_EQ(platform_->focused_field(), panel_field);
}

TEST_F(CoreSession, ImportingBookmarks) {
  start();
  const std::filesystem::path export_file = profile_ / "export.html";
  const std::filesystem::path plain_page = profile_ / "page.html";
  std::filesystem::create_directories(profile_);
  // Three links, one of them plain HTTP, so two can be imported.
  std::ofstream(export_file) << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                "<DL><DT><A HREF=\"https://one.example/\">One</A>"
                                "<DT><A HREF=\"http://plain.example/\">Plain</A>"
                                "<DT><A HREF=\"https://two.example/\">Two</A></DL>\n";
  // Has a usable link but not the heading of a bookmark export, and must be turned down for that.
  std::ofstream(plain_page) << "<html><a href=\"https://one.example/\">One</a></html>";

  struct Case {
    std::optional<std::filesystem::path> answer;
    std::optional<std::string> notice;
    std::size_t bookmarks;
  };
  // The cases run in order on one session. The last repeats the import before it, so both
  // addresses are already known and none is added.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0},
      {plain_page, "Choose a browser bookmark export (HTML).", 0},
      {profile_ / "missing.html", std::nullopt, 0},  // the system's text, checked below
      {export_file, "Imported 2 new HTTPS bookmarks", 2},
      {export_file, "Imported 0 new HTTPS bookmarks", 2},
  };
  for (const Case& c : cases) {
    // Without this, a cancelled dialog could not be told from one that left the previous notice
    // standing.
    with_app_state([](AppState& s) { s.notice.reset(); });
    // Queued beforehand, because the command asks for the file while it runs. An empty answer
    // stands for a cancelled dialog.
    platform_->queue_dialog_answer(c.answer);
    run(CommandKind::ImportBookmarks);
    if (c.notice) {
      EXPECT_EQ(notice(), c.notice);
    } else if (c.answer) {
      // The wording comes from the system and may differ, so the test asks only for some text.
      EXPECT_TRUE(notice().has_value() && !notice()->empty());
    } else {
      EXPECT_FALSE(notice().has_value());
    }
    EXPECT_EQ(read([](AppState& s) { return s.bookmarks.size(); }), c.bookmarks);
  }
  ASSERT_FALSE(platform_->dialog_requests().empty());
  EXPECT_EQ(platform_->dialog_requests()[0].filters[0].description,
            "Browser bookmark export (*.html;*.htm)");
  EXPECT_EQ(load_bookmarks(profile_).size(), 2u);

  // A failed save imports nothing.
  std::ofstream(export_file)
      << "<!doctype netscape-bookmark-file-1><a href=https://three.example/>3</a>";
  // The new file holds an address not yet in the list, so an import that went ahead would show as
  // a third bookmark.
  make_saves_fail();
  platform_->queue_dialog_answer(export_file);
  run(CommandKind::ImportBookmarks);
  EXPECT_EQ(notice(), "Could not save bookmarks.");
  EXPECT_EQ(read([](AppState& s) { return s.bookmarks.size(); }), 2u);

  // Removing: out of range does nothing, in range saves with its notice.
  files::set_fault_hook(nullptr);
  // With two bookmarks, index 2 is the first one out of range.
  run(Command::with_index(CommandKind::RemoveBookmark, 2));
  EXPECT_EQ(read([](AppState& s) { return s.bookmarks.size(); }), 2u);
  run(Command::with_index(CommandKind::RemoveBookmark, 0));
  EXPECT_EQ(notice(), "Bookmark removed");
  // The first entry is gone from the disk too, and the second has taken its place.
  EXPECT_EQ(load_bookmarks(profile_).at(0).address, "https://two.example/");
}

TEST_F(CoreSession, CloseWindowEndsTheLoop) {
  start();
  run(CommandKind::CloseWindow);
  EXPECT_TRUE(platform_->quit_requested());
}

TEST_F(CoreSession, MessagesFromInsideACommandWaitForIt) {
  start();
  // As from a modal dialog's own loop: a command queued while another runs
  // is not dispatched inside it, but right after it.
  auto& events = static_cast<CoreEvents&>(session_->events());
  std::size_t waiting = 0;
  // Starts as true, so the false expected below can only come from the call.
  bool key_taken = true;
  // Everything in this callback runs as if a command were still being carried out.
  events.run_guarded([&] {
    queue_command(session_->window(), Command::with_panel(CommandKind::OpenPanel,
                                                          Panel{PanelKind::Tools, std::nullopt}));
    // Outside a command this message would empty the queue; here it must leave the entry where it
    // is.
    events.on_message(MSG_COMMANDS_QUEUED, 0);
    // A key pressed in the meantime is reported as not taken, so it is left to whoever else is
    // listening.
    key_taken = events.on_key_down(std::nullopt, letter_key('K'), false);
    waiting = command_queue().size();
  });
  EXPECT_EQ(waiting, 1u);
  EXPECT_FALSE(key_taken);
  // Leaving the guarded call does not run the command by itself; the panel opens only when the
  // messages are pumped.
  EXPECT_FALSE(panel().has_value());
  platform_->pump();
  EXPECT_TRUE(command_queue().empty());
  EXPECT_EQ(panel(), PanelKind::Tools);
}

}  // namespace
}  // namespace lumarind
