/*
 * Adds seconds to a civil time: the start becomes a count of seconds since 1970-01-01, the offset
 * is added, and the sum is split back into date, clock time and weekday. Both conversions use
 * years that begin in March, so a leap day is the last day of its year.
 */
#include "platform/headless/civil_time.h"

namespace lumarind {

namespace {

// Days since 1970-01-01 of a civil date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The civil time `total` seconds after 1970-01-01 00:00:00.
LocalTime civil_from_seconds(std::int64_t total) {
  std::int64_t days = total / 86400;
  std::int64_t rest = total % 86400;
  // Division truncates toward zero; second -1 has to become day -1 at 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  LocalTime t;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  // Adding 11 keeps the sum positive: day -1 gives 10 % 7 = 3, Wednesday.
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  return t;
}

}  // namespace

LocalTime local_time_after(const LocalTime& start, std::int64_t seconds) {
  const std::int64_t base = days_from_civil(start.year, static_cast<unsigned>(start.month),
                                            static_cast<unsigned>(start.day)) *
                                86400 +
                            start.hour * 3600 + start.minute * 60 + start.second;
  return civil_from_seconds(base + seconds);
}

}  // namespace lumarind
