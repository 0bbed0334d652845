/*
 * Turns the text of a script line into words, strings and checked numbers. Splitting works on
 * string_views that point into the caller's line, so the line must outlive them; words_of and
 * unescape return owned copies. Failures are reported in two ways: to_int and to_float return
 * nullopt, while to_coordinate, to_switch and expect_count throw ScriptError with a message.
 */
#include "text.h"

#include <cmath>
#include <exception>

#include "utf8/utf8.h"

namespace lumarind::scenario {
namespace {

// Counting '\r' as a blank lets trim drop the end of a CRLF line.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits off the first word, blanks around it dropped.
std::string_view next_word(std::string_view& rest) {
  rest = trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !is_space(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  rest = trim(rest.substr(end));
  return word;
}

int hex_value(char c) { return utf8::ascii_hex_value(static_cast<unsigned char>(c)); }

}  // namespace

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view take_word(std::string_view& rest) {
  std::size_t end = 0;
  while (end < rest.size() && !is_space(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  // Removes a single blank, so "say  hi" leaves " hi" with its second space kept. At the end of
  // the text there is no blank to remove.
  rest.remove_prefix(end < rest.size() ? end + 1 : end);
  return word;
}

std::vector<std::string> words_of(std::string_view rest) {
  std::vector<std::string> words;
  while (true) {
    const std::string_view word = next_word(rest);
    // An empty word means the input is used up. '#' counts only at the start of a word: "a#b c"
    // gives two words, "a #b c" gives one.
    if (word.empty() || word.front() == '#') break;
    words.emplace_back(word);
  }
  return words;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash as the last character has nothing to escape and is copied.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char e = text[i + 1];
    if (e == 'n' || e == 'r' || e == 't' || e == '\\') {
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : '\\';
      ++i;
    } else if (e == 'x' && i + 3 < text.size() && hex_value(text[i + 2]) >= 0 &&
               hex_value(text[i + 3]) >= 0) {
      // For \x41 this is 4 * 16 + 1 = 65, 'A'. Skipping 3 here plus the loop's own step passes all
      // four characters.
      out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
      i += 3;
    } else if (e == 'u' && i + 2 < text.size() && text[i + 2] == '{') {
      std::size_t j = i + 3;
      std::uint32_t value = 0;
      std::size_t digits = 0;
      // Six digits at most keep value within 32 bits. A seventh digit stops the scan short of '}',
      // so the escape is rejected.
      while (j < text.size() && hex_value(text[j]) >= 0 && digits < 6) {
        value = value * 16 + static_cast<std::uint32_t>(hex_value(text[j]));
        ++j;
        ++digits;
      }
      if (digits > 0 && j < text.size() && text[j] == '}' && value <= 0x10FFFF) {
        utf8::append(out, static_cast<char32_t>(value));
        i = j;
      } else {
        // Only the backslash is written and i stays put, so the following characters are copied as
        // plain text by later rounds.
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::int64_t> to_int(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so value stops growing long before 64 bits could overflow, however
    // long the input is.
    if (value > 1'000'000'000'000LL) return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<float> to_float(std::string_view text) {
  try {
    std::size_t used = 0;
    const std::string s(text);
    const float value = std::stof(s, &used);
    // stof stops quietly at the first character it can't use, so "1.5x" is caught by the length.
    // It also parses "inf" and "nan", which isfinite turns away.
    if (used != s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::int32_t to_coordinate(std::string_view text) {
  const auto value = to_int(text);
  // The range is tested on the 64-bit value, before narrowing, so a large number can't wrap into a
  // valid coordinate.
  if (!value || *value < -100000 || *value > 100000) {
    throw ScriptError{"not a coordinate: " + std::string(text)};
  }
  return static_cast<std::int32_t>(*value);
}

bool to_switch(std::string_view text) {
  if (text == "on") return true;
  if (text == "off") return false;
  throw ScriptError{"expected on or off, got " + std::string(text)};
}

void expect_count(const std::vector<std::string>& args, std::size_t count, std::string_view usage) {
  if (args.size() != count) throw ScriptError{"usage: " + std::string(usage)};
}

std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement containing from isn't expanded
  // again: "a" to "aa" turns "aba" into "aabaa".
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace lumarind::scenario
