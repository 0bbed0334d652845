#include "ui/tool_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lumarind {

namespace {

constexpr double orb_x_step = 24.17;  // radians per hit
constexpr double orb_y_step = 56.93;
constexpr float orb_margin = 24.0f;

// Nanoseconds of a duration, with negative spans (a clock read out of order)
// counted as none.
std::uint64_t non_negative_ns(Duration d) {
  return d.count() > 0 ? static_cast<std::uint64_t>(d.count()) : 0;
}

// The number in decimal, with a leading zero below 10.
std::string two_digits(std::uint64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 1, '0');
  return text;
}

}  // namespace

std::string music_time_text(std::uint32_t ms) {
  return std::to_string(ms / 60000) + ":" + two_digits((ms / 1000) % 60);
}

float music_progress(std::uint32_t position_ms, std::uint32_t length_ms) {
  const double f = static_cast<double>(position_ms) / std::max<double>(1.0, length_ms);
  return static_cast<float>(std::min(1.0, f));
}

std::uint64_t stopwatch_ms(Duration elapsed, std::optional<Instant> started, Instant now) {
  // Each part is below 2^63, so their sum fits; summing before dividing keeps
  // the whole-millisecond cut on the total.
  std::uint64_t ns = non_negative_ns(elapsed);
  if (started) ns += non_negative_ns(now - *started);
  return ns / 1'000'000;
}

std::string stopwatch_text(std::uint64_t ms) {
  return two_digits(ms / 60000) + ":" + two_digits((ms / 1000) % 60) + ":" +
         two_digits((ms / 10) % 100);
}

std::uint32_t orbit_seconds_left(std::optional<Instant> started, Instant now) {
  constexpr std::uint64_t second_ns = 1'000'000'000;
  const auto length_ns = static_cast<std::uint64_t>(orbit_game_length.count());
  if (!started) return static_cast<std::uint32_t>(length_ns / second_ns);
  const std::uint64_t e = non_negative_ns(now - *started);
  if (e >= length_ns) return 0;
  // Integer ceiling, so a game at exactly 1 s shows 14 and not 15.
  return static_cast<std::uint32_t>((length_ns - e + second_ns - 1) / second_ns);
}

std::string orbit_status_text(std::uint32_t hits, std::uint32_t seconds_left, std::uint32_t best) {
  return std::to_string(hits) + " hits    \u00b7    " + std::to_string(seconds_left) +
         " s    \u00b7    Best " + std::to_string(best);
}

OrbSpot orbit_orb_fraction(std::uint32_t hits) {
  // In double and 64 bits: the angle grows with every hit and float sines
  // would drift after a few hundred.
  const double n = static_cast<double>(static_cast<std::uint64_t>(hits) + 1);
  return {0.5 + 0.5 * std::sin(orb_x_step * n), 0.5 + 0.5 * std::sin(orb_y_step * n)};
}

OrbSpot orbit_orb_centre(Rect field, std::uint32_t hits) {
  const OrbSpot f = orbit_orb_fraction(hits);
  return {field.x + orb_margin + (field.w - 2 * orb_margin) * f.x,
          field.y + orb_margin + (field.h - 2 * orb_margin) * f.y};
}

}  // namespace lumarind
