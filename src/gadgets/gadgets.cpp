/*
 * Works on the stopwatch and Orbit fields of the AppState it is given, with the time passed in by
 * the caller. The functions at the end hand changes of the stored preferences to a
 * CommitPreferences callback, which works without AppState held. A finished game goes from
 * end_orbit_game to store_orbit_best.
 */
#include "gadgets/gadgets.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ui/tool_text.h"

namespace lumarind {

namespace {

bool panel_is(const AppState& state, PanelKind kind) {
  return state.panel && state.panel->kind == kind;
}

}  // namespace

void toggle_stopwatch(AppState& state, Instant now) {
  if (state.stopwatch_started) {
    // A clock read out of order adds nothing rather than running backwards.
    state.stopwatch_elapsed += std::max(Duration::zero(), now - *state.stopwatch_started);
    state.stopwatch_started.reset();
  } else {
    state.stopwatch_started = now;
  }
}

void reset_stopwatch(AppState& state) {
  state.stopwatch_started.reset();
  state.stopwatch_elapsed = Duration::zero();
}

void start_orbit(AppState& state, Instant now) {
  state.orbit_started = now;
  state.orbit_hits = 0;
}

void orbit_hit(AppState& state, Instant now) {
  // A hit at exactly orbit_game_length no longer counts, and from that same instant end_orbit_game
  // accepts the game as over.
  if (!state.orbit_started || now - *state.orbit_started >= orbit_game_length) return;
  if (state.orbit_hits < std::numeric_limits<std::uint32_t>::max()) ++state.orbit_hits;
}

std::optional<std::uint32_t> end_orbit_game(AppState& state, Instant now) {
  if (!panel_is(state, PanelKind::Orbit) || !state.orbit_started ||
      now - *state.orbit_started < orbit_game_length) {
    return std::nullopt;
  }
  state.orbit_started.reset();
  return std::max(state.orbit_hits, state.preferences.orbit);
}

bool tools_animating(const AppState& state) {
  return (panel_is(state, PanelKind::Orbit) && state.orbit_started) ||
         (panel_is(state, PanelKind::Stopwatch) && state.stopwatch_started);
}

bool store_orbit_best(std::uint32_t best, const CommitPreferences& commit) {
  return commit([best](Preferences& preferences) { preferences.orbit = best; });
}

bool save_note(const CommitPreferences& commit) {
  // The text is copied out first, so that AppState is free again when commit runs.
  std::string note =
      with_app_state([](AppState& state) { return state.field_texts[scratchpad_field]; });
  return commit([&note](Preferences& preferences) { preferences.notes = note; });
}

}  // namespace lumarind
