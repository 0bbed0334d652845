// UTF-8 helpers shared by every module that handles text: validation, lossy
// decoding and counting in Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumarind::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

struct Decoded {
  char32_t code_point = replacement_character;
  std::size_t length = 1;  // bytes consumed, at least 1
  bool valid = false;
};

// Decodes the sequence at `pos` (< text.size()). An ill-formed sequence gives
// U+FFFD and the length of its maximal subpart, as the WHATWG Encoding
// Standard's UTF-8 decoder counts them.
Decoded decode_at(std::string_view text, std::size_t pos);

bool is_valid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string to_valid(std::string_view text);

// `text` itself when it is valid; otherwise to_valid(text), kept in `storage`.
std::string_view as_valid(std::string_view text, std::string& storage);

void append(std::string& out, char32_t code_point);

// Byte length of the first `count` scalar values of valid UTF-8 `text` (all of
// it when it has fewer).
std::size_t prefix_bytes(std::string_view text, std::size_t count);

std::size_t count_scalars(std::string_view text);

// C0 and C1 controls and DEL: U+0000..U+001F, U+007F..U+009F.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A-Z as a-z; every other byte, UTF-8 sequences included, as it is.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text);

// The value of an ASCII hex digit (0-9, a-f, A-F), or -1 for anything else.
constexpr int ascii_hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace lumarind::utf8

namespace lumarind::utf8 {

// `text` without the leading and trailing scalar values for which `drop` holds.
// `text` must be valid UTF-8.
template <class Predicate>
std::string_view trim_if(std::string_view text, Predicate drop) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    if (!drop(d.code_point)) break;
    begin += d.length;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    pos += d.length;
    if (!drop(d.code_point)) end = pos;
  }
  return text.substr(begin, end - begin);
}

template <class Predicate>
bool any_of(std::string_view text, Predicate test) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (test(d.code_point)) return true;
    pos += d.length;
  }
  return false;
}

}  // namespace lumarind::utf8
