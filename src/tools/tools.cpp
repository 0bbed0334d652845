/*
 * None of these functions touches the state or calls its commit argument; those with a result
 * return none or false for any input.
 */
#include "tools/tools.h"

namespace lumarind {

void toggle_stopwatch(AppState&, Instant) {}
void reset_stopwatch(AppState&) {}
void start_orbit(AppState&, Instant) {}
void orbit_hit(AppState&, Instant) {}
std::optional<std::uint32_t> end_orbit_game(AppState&, Instant) { return std::nullopt; }
bool tools_animating(const AppState&) { return false; }
bool store_orbit_best(std::uint32_t, const CommitPreferences&) { return false; }
bool save_note(const CommitPreferences&) { return false; }

}  // namespace lumarind
