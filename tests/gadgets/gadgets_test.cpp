/*
 * Drives the stopwatch, the orbit game and the saving of the note and the best score with made-up
 * instants, so no test waits on a real clock. The fixture tests hand their own AppState to the
 * tool functions, while the save test prepares and reads state through with_app_state, since the
 * savers it calls take only a commit function. A stopwatch is a sum of finished runs plus an
 * optional start; a game is an optional start plus a hit count. Within a test the steps depend on
 * their order, because each one goes on from the state the last one left.
 */
#include "gadgets/gadgets.h"

#include <gtest/gtest.h>

#include "ui/tool_text.h"

namespace lumarind {
namespace {

using std::chrono::milliseconds;
// Far enough above zero that an instant 5 ms before the start is still positive.
const Instant t0{std::chrono::seconds(1000)};

class Tools : public ::testing::Test {
 protected:
  // The table tests also call this by hand, once per row, so that no row inherits the state of the
  // one before.
  void SetUp() override { state = AppState{}; }
  AppState state;
};

TEST_F(Tools, StopwatchRunsPausesResumesAndResets) {
  toggle_stopwatch(state, t0);  // start
  // While running, the reading is the stored sum plus the time since the start: 0 + 61234 ms.
  EXPECT_EQ(
      stopwatch_ms(state.stopwatch_elapsed, state.stopwatch_started, t0 + milliseconds(61234)),
      61234u);
  toggle_stopwatch(state, t0 + milliseconds(61234));  // pause
  EXPECT_FALSE(state.stopwatch_started);
  // Once paused, the reading no longer depends on the time passed in, even five hours on. 61234 ms
  // is 1 min 1 s 234 ms, and the last pair of digits shows whole hundredths, 23.
  EXPECT_EQ(stopwatch_text(stopwatch_ms(state.stopwatch_elapsed, state.stopwatch_started,
                                        t0 + std::chrono::hours(5))),
            "01:01:23");
  // Resuming continues from the paused value without a jump.
  toggle_stopwatch(state, t0 + milliseconds(90000));
  // The 28766 ms spent paused are not counted; 500 ms later the reading is 61234 + 500 = 61734.
  EXPECT_EQ(
      stopwatch_ms(state.stopwatch_elapsed, state.stopwatch_started, t0 + milliseconds(90000)),
      61234u);
  EXPECT_EQ(
      stopwatch_ms(state.stopwatch_elapsed, state.stopwatch_started, t0 + milliseconds(90500)),
      61734u);
  // Reset while running stops at zero.
  reset_stopwatch(state);
  EXPECT_FALSE(state.stopwatch_started);
  EXPECT_EQ(state.stopwatch_elapsed, Duration::zero());
  // A clock read out of order adds nothing.
  toggle_stopwatch(state, t0);
  // The run would last -5 ms; it counts as zero instead of reducing the sum.
  toggle_stopwatch(state, t0 - milliseconds(5));
  EXPECT_EQ(state.stopwatch_elapsed, Duration::zero());
}

TEST_F(Tools, OrbitCountsHitsOnlyWithinTheGame) {
  orbit_hit(state, t0);  // no game
  EXPECT_EQ(state.orbit_hits, 0u);
  // A score left from an earlier game, to show that starting clears it.
  state.orbit_hits = 9;
  start_orbit(state, t0);
  EXPECT_EQ(state.orbit_hits, 0u);
  EXPECT_EQ(state.orbit_started, t0);
  // The rows share one game, so hits_after is a running total. A hit at 14999 ms counts and one at
  // exactly 15 s does not.
  const struct {
    Duration at;
    std::uint32_t hits_after;
  } hits[] = {
      {Duration::zero(), 1},
      {milliseconds(14999), 2},
      {std::chrono::seconds(15), 2},  // the game's time is over, before the tick ends it
      {milliseconds(15400), 2},
  };
  for (const auto& h : hits) {
    orbit_hit(state, t0 + h.at);
    EXPECT_EQ(state.orbit_hits, h.hits_after) << h.at.count();
  }
}

TEST_F(Tools, TheTickEndsAGameAfter15sOnlyWhileTheOrbitPanelIsOpen) {
  const struct {
    std::optional<PanelKind> panel;
    Duration elapsed;
    std::uint32_t hits, best;
    // What end_orbit_game returns: the larger of hits and best when the game ends (7 against 10
    // gives 10, 12 against 10 gives 12), or nothing while it goes on. A finished game with no hits
    // still returns 0, which differs from nothing.
    std::optional<std::uint32_t> stored;
  } cases[] = {
      {PanelKind::Orbit, std::chrono::seconds(15), 7, 10, 10u},
      {PanelKind::Orbit, milliseconds(15035), 12, 10, 12u},
      {PanelKind::Orbit, std::chrono::seconds(15), 0, 0, 0u},
      {PanelKind::Orbit, milliseconds(14999), 7, 0, std::nullopt},
      {PanelKind::Stopwatch, std::chrono::seconds(20), 7, 0, std::nullopt},
      {std::nullopt, std::chrono::seconds(20), 7, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.panel) state.panel = Panel{*c.panel, std::nullopt};
    state.orbit_started = t0;
    state.orbit_hits = c.hits;
    state.preferences.orbit = c.best;
    EXPECT_EQ(end_orbit_game(state, t0 + c.elapsed), c.stored);
    // The start is cleared exactly when a score comes back, so the same game can't end twice.
    EXPECT_EQ(state.orbit_started.has_value(), !c.stored.has_value());
    EXPECT_EQ(state.orbit_hits, c.hits);  // the score stays for the status line
  }
  SetUp();
  state.panel = Panel{PanelKind::Orbit, std::nullopt};
  EXPECT_EQ(end_orbit_game(state, t0), std::nullopt);  // idle
}

TEST_F(Tools, ToolsAnimateOnlyInTheirOwnOpenPanel) {
  const struct {
    std::optional<PanelKind> panel;
    // A tool animates only if it is running and its own panel is the open one; the other tool's
    // running makes no difference.
    bool orbit_running, stopwatch_running, animating;
  } cases[] = {
      {PanelKind::Orbit, true, false, true},     {PanelKind::Orbit, false, true, false},
      {PanelKind::Stopwatch, false, true, true}, {PanelKind::Stopwatch, true, false, false},
      {std::nullopt, true, true, false},         {PanelKind::Music, true, true, false},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.panel) state.panel = Panel{*c.panel, std::nullopt};
    if (c.orbit_running) state.orbit_started = t0;
    if (c.stopwatch_running) state.stopwatch_started = t0;
    EXPECT_EQ(tools_animating(state), c.animating);
  }
}

// A stand-in for the save rule over this thread's AppState: the change goes
// to a copy, which replaces the preferences only when `saves` holds.
struct Commit {
  // Stays the first member, because Commit{saves} fills the members in order.
  bool saves = true;
  int calls = 0;
  std::optional<Preferences> written;
  bool operator()(const std::function<void(Preferences&)>& change) {
    // Counted before the outcome is known, so refused saves show up in the count too.
    ++calls;
    Preferences copy = with_app_state([](AppState& s) { return s.preferences; });
    // The change runs between the two with_app_state calls, not inside either, and sees only the
    // copy.
    change(copy);
    if (!saves) return false;
    written = copy;
    with_app_state([&](AppState& s) { s.preferences = copy; });
    return true;
  }
};

TEST(ToolSaves, NoteAndBestScoreGoThroughTheSaveRule) {
  for (const bool saves : {true, false}) {
    with_app_state([](AppState& s) {
      s.preferences.notes = "old";
      s.preferences.orbit = 3;
      s.field_texts[scratchpad_field] = "line one\r\nline two";
    });
    Commit commit{saves};
    // std::ref keeps the calls on this object; a copied Commit would leave commit.calls at 0.
    const CommitPreferences commit_fn = std::ref(commit);
    EXPECT_EQ(save_note(commit_fn), saves);
    EXPECT_EQ(store_orbit_best(10, commit_fn), saves);
    EXPECT_EQ(commit.calls, 2);
    const Preferences now = with_app_state([](AppState& s) { return s.preferences; });
    // The line break is stored as typed, with its carriage return. After a refusal both old values
    // remain, since only the copy was changed.
    EXPECT_EQ(now.notes, saves ? "line one\r\nline two" : "old");
    EXPECT_EQ(now.orbit, saves ? 10u : 3u);
  }
  // An empty scratchpad stores empty notes.
  with_app_state([](AppState& s) { s.field_texts[scratchpad_field].clear(); });
  Commit commit;
  EXPECT_TRUE(save_note(std::ref(commit)));
  EXPECT_EQ(with_app_state([](AppState& s) { return s.preferences.notes; }), "");
}

}  // namespace
}  // namespace lumarind
