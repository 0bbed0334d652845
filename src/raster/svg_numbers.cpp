// Numbers and words in the SVG / CSS grammar.
#include <charconv>

#include "raster/svg_detail.h"

namespace lumarind::svg::detail {

// Scans numbers, white space and words from a text view for the SVG and CSS parsers. The cursor
// functions share a text and a position that the caller owns, and move that position past what
// they accept. A failed number read leaves the position where it was, so the caller can try
// something else there. The whole-string functions build on them and give back values or views
// into the caller's text.
std::optional<double> read_number(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t mantissa = i;
  bool digits = false;
  while (i < n && is_digit(text[i])) ++i, digits = true;
  if (i < n && text[i] == '.') {
    std::size_t j = i + 1;
    bool fraction = false;
    while (j < n && is_digit(text[j])) ++j, fraction = true;
    // "5." and ".5" both pass, but a lone "." has no digit on either side and fails below.
    if (fraction || digits) {
      i = j;
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    // The exponent counts only when a digit follows, so "2em" reads as 2 and leaves "em" for the
    // unit.
    if (j < n && is_digit(text[j])) {
      while (j < n && is_digit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0;
  // from_chars takes no leading plus, so parsing starts after the sign, which is put back on
  // return.
  const auto [end, error] = std::from_chars(text.data() + mantissa, text.data() + i, value);
  if (error == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is no usable number.
    std::size_t e = mantissa;
    while (e < i && text[e] != 'e' && text[e] != 'E') ++e;
    if (e < i && e + 1 < i && text[e + 1] == '-') {
      value = 0;
    } else {
      return std::nullopt;
    }
  } else if (error != std::errc() || end != text.data() + i) {
    return std::nullopt;
  }
  pos = i;
  return negative ? -value : value;
}

void skip_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
}

// Takes one comma at most; in "1,,2" the second comma stays and makes the next number read fail.
void skip_comma_space(std::string_view text, std::size_t& pos) {
  skip_space(text, pos);
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    skip_space(text, pos);
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<double> parse_number(std::string_view text) {
  text = trim(text);
  std::size_t pos = 0;
  const auto value = read_number(text, pos);
  if (!value || pos != text.size()) return std::nullopt;
  return value;
}

// The parts are views into text, which must outlive them. Trailing space gives no empty part.
std::vector<std::string_view> split_space(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    skip_space(text, pos);
    const std::size_t begin = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    if (pos > begin) parts.push_back(text.substr(begin, pos - begin));
  }
  return parts;
}

}  // namespace lumarind::svg::detail
