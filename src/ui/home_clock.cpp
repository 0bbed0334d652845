/*
 * Turns a LocalTime into the home page's clock and date texts, wrapping a bad time into range but
 * giving up on a bad weekday or month.
 */
#include "ui/home_clock.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace lumarind {

namespace {

constexpr std::array<std::string_view, 7> weekday_names = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Minutes are already wrapped into 0..59.
std::string two_digits(int value) {
  // Holds no terminating zero, so the length is passed explicitly. 7 becomes "07".
  const char text[] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  return std::string(text, 2);
}

// Euclidean remainder, so a platform reading out of range still gives a time.
int wrap(int value, int period) { return ((value % period) + period) % period; }

}  // namespace

std::string clock_text(const LocalTime& time) {
  const int hour = wrap(time.hour, 24);
  // Hour 0 gives 11 % 12 + 1 = 12, and 13 gives 24 % 12 + 1 = 1.
  const int h12 = (hour + 11) % 12 + 1;
  return std::to_string(h12) + ":" + two_digits(wrap(time.minute, 60)) +
         (hour < 12 ? " AM" : " PM");
}

std::string date_text(const LocalTime& time) {
  // Checked before the casts below, which would turn a negative index into a huge one. The day is
  // printed unchecked.
  if (time.weekday < 0 || time.weekday > 6 || time.month < 1 || time.month > 12) return {};
  std::string text{weekday_names[static_cast<std::size_t>(time.weekday)]};
  text += ", ";
  text += month_names[static_cast<std::size_t>(time.month - 1)];
  text += " ";
  text += std::to_string(time.day);
  return text;
}

}  // namespace lumarind
