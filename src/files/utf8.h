// UTF-8 helpers for text read from files: validation, lossy decoding and
// counting in Unicode scalar values.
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

void append(std::string& out, char32_t code_point);

// Byte length of the first `count` scalar values of valid UTF-8 `text` (all of
// it when it has fewer).
std::size_t prefix_bytes(std::string_view text, std::size_t count);

std::size_t count_scalars(std::string_view text);

// C0 and C1 controls and DEL: U+0000..U+001F, U+007F..U+009F.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace lumarind::utf8
