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

}  // namespace lumarind
