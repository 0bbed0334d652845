// What the tool panels show, as plain values: the music times and progress,
// the stopwatch reading, the Orbit countdown, status line and orb positions.
// Painting and the tools' behaviour both use these, so they agree.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/time.h"
#include "raster/canvas.h"

namespace lumarind {

// "m:ss": whole minutes (not wrapped at the hour), then the whole seconds
// within the minute; 61500 ms is "1:01".
std::string music_time_text(std::uint32_t ms);

// The played share of the track, 0..1; 0 without a track.
float music_progress(std::uint32_t position_ms, std::uint32_t length_ms);

// The stopwatch total in whole milliseconds: the earlier runs plus the
// current one while it runs. A clock reading before the start counts as zero.
std::uint64_t stopwatch_ms(Duration elapsed, std::optional<Instant> started, Instant now);

// "mm:ss:hh" with minutes, seconds and hundredths, each at least two digits;
// the minutes keep growing past 99 ("100:00:00").
std::string stopwatch_text(std::uint64_t ms);

inline constexpr Duration orbit_game_length = std::chrono::seconds(15);

// Whole seconds left in the game, rounded up: 15 when none runs, 0 once the
// game's time is over.
std::uint32_t orbit_seconds_left(std::optional<Instant> started, Instant now);

// "3 hits    ·    12 s    ·    Best 10".
std::string orbit_status_text(std::uint32_t hits, std::uint32_t seconds_left, std::uint32_t best);

struct OrbSpot {
  double x = 0, y = 0;
};

// Where the next orb sits when `hits` have been scored, as fractions 0..1 of
// the field's inner width and height; the k-th orb of every game is at the
// same place.
OrbSpot orbit_orb_fraction(std::uint32_t hits);

// The orb's centre in a play field: the fractions applied to the field less a
// 24-unit margin on each side.
OrbSpot orbit_orb_centre(Rect field, std::uint32_t hits);

}  // namespace lumarind
