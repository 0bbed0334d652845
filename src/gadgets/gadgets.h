// The gadgets: the behaviour of the built-in stopwatch, the Orbit game and the
// scratchpad's Save. Their state lives in AppState; the functions taking an
// AppState are meant to run inside one with_app_state access.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/time.h"
#include "preferences/preferences.h"
#include "state/app_state.h"
#include "state/notices.h"

namespace lumarind {

// ToggleStopwatch: a running stopwatch adds its run to the elapsed time and
// stops; a stopped one starts at `now`.
void toggle_stopwatch(AppState& state, Instant now);
// ResetStopwatch: stopped, at zero.
void reset_stopwatch(AppState& state);

// StartOrbit: a new game from `now`, with no hits.
void start_orbit(AppState& state, Instant now);
// OrbitHit: counts only while a game runs and its 15 s are not over.
void orbit_hit(AppState& state, Instant now);

// The tick's Orbit step: while the Orbit panel is open, ends a game whose
// 15 s are over. The best score to store when a game ended: the larger of the
// game's hits and the stored best.
std::optional<std::uint32_t> end_orbit_game(AppState& state, Instant now);

// Whether the tools need a repaint on every tick: the Orbit panel with a game
// running, or the Stopwatch panel with the stopwatch running.
bool tools_animating(const AppState& state);

// The preference save rule, supplied by the caller: applies `change` to a
// copy of the preferences, saves the copy and only then makes it the
// preferences in use; on failure it raises "Could not save your changes." and
// keeps the old ones. True when saved. Called without AppState held.
using CommitPreferences = std::function<bool(const std::function<void(Preferences&)>& change)>;

// The tick's follow-up when end_orbit_game gave a score.
bool store_orbit_best(std::uint32_t best, const CommitPreferences& commit);

// SaveNote: stores the scratchpad's text (field 4) as the notes. True when
// saved; the caller then closes the panel and shows notices::note_saved.
bool save_note(const CommitPreferences& commit);

}  // namespace lumarind
