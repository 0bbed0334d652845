// The texts of the home page's clock and date.
#pragma once

#include <string>

#include "platform/time.h"

namespace lumarind {

// 12-hour time without a leading zero on the hour: "12:00 AM", "1:07 PM".
std::string clock_text(const LocalTime& time);

// Weekday, month abbreviation and day: "Tuesday, Mar 4". Empty when the
// weekday or month is out of range.
std::string date_text(const LocalTime& time);

}  // namespace lumarind
