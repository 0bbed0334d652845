// Readings of the platform's monotonic clock. The clock itself belongs to the
// platform (a real one on the desktop, a manual one in tests); the core only
// compares and subtracts its readings.
#pragma once

#include <chrono>

namespace lumarind {

struct MonotonicClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock>;
  static constexpr bool is_steady = true;
};

using Instant = MonotonicClock::time_point;
using Duration = MonotonicClock::duration;

// Seconds as a float, for animation arithmetic.
inline float seconds(Duration d) { return std::chrono::duration<float>(d).count(); }

// The wall-clock time of the user's time zone, as the platform reports it.
struct LocalTime {
  int year = 1970;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int weekday = 4;  // 0 = Sunday
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  bool operator==(const LocalTime&) const = default;
};

}  // namespace lumarind
