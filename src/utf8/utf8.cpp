/*
 * Converts between UTF-8 bytes and code points, and validates, repairs and counts text on top of
 * that. decode_at does the strict reading, and the functions that walk a text advance by the
 * length it returns, which is at least 1 even on bad input, so their loops end. is_valid and
 * to_valid step over ASCII themselves and call it only for other bytes. No state is kept between
 * calls.
 */
#include "utf8/utf8.h"

#include <cstdint>
#include <cstring>

namespace lumarind::utf8 {

Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t needed = 0;
  char32_t value = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    // E0 followed by 80..9F would be an overlong form of a value below U+0800.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;  // no surrogates
    needed = 2;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    needed = 3;
    value = lead & 0x07u;
  } else {
    return {};
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    // The byte that breaks a sequence is not counted, so decoding resumes on it: E2 82 41 gives
    // length 2, then 41 decodes as "A".
    if (pos + length >= text.size()) return {replacement_character, length, false};
    const unsigned char next = byte(pos + length);
    if (next < lower || next > upper) return {replacement_character, length, false};
    // Only the second byte can have a narrowed range.
    lower = 0x80;
    upper = 0xBF;
    // E2 82 AC: 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
    ++length;
  }
  return {value, length, true};
}

bool is_valid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII eight bytes at a time.
    std::uint64_t word;
    // The size test must come first, as it keeps the copy inside the text; memcpy works at any
    // alignment.
    if (pos + 8 <= text.size() && (std::memcpy(&word, text.data() + pos, 8), true) &&
        (word & 0x8080808080808080ull) == 0) {
      pos += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode_at(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

std::string to_valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    out.append(text.substr(start, pos - start));
    if (pos == text.size()) break;
    const Decoded d = decode_at(text, pos);
    if (d.valid) {
      out.append(text.substr(pos, d.length));
    } else {
      // Three bytes may replace one, so the result can outgrow the reserved size.
      append(out, replacement_character);
    }
    pos += d.length;
  }
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // An ill-formed sequence counts as one, as in count_scalars.
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += decode_at(text, pos).length;
  return pos;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).length) ++n;
  return n;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace lumarind::utf8
