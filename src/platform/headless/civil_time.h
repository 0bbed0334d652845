// Civil-date arithmetic for the manual wall clock (proleptic Gregorian, no
// time zones: the clock is local time already).
#pragma once

#include <cstdint>

#include "platform/time.h"

namespace lumarind {

// The civil time `seconds` after `start`, weekday included (the start's own
// weekday is not read).
LocalTime local_time_after(const LocalTime& start, std::int64_t seconds);

}  // namespace lumarind
