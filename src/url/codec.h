// UTF-8 and percent-encoding helpers of the URL parser. The parser works on
// UTF-8 bytes: every byte of a multi-byte sequence is at least 0x80, so it can
// never be mistaken for an ASCII delimiter, and UTF-8 percent-encoding a code
// point is percent-encoding each of its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumarind::url {

// Strict UTF-8 to scalar values: overlong forms, surrogates and truncated
// sequences give nothing.
std::optional<std::u32string> from_utf8(std::string_view text);
std::string to_utf8(std::u32string_view text);

// https://url.spec.whatwg.org/#percent-encoded-bytes
enum class EncodeSet : std::uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

namespace detail {

// One bit per encode set for each byte; bytes 0x80 and up are in every set,
// as every code point above U+007E is.
constexpr std::array<std::uint8_t, 256> encode_set_table = [] {
  std::array<std::uint8_t, 256> table{};
  const auto bit = [](EncodeSet set) { return static_cast<std::uint8_t>(1u << unsigned(set)); };
  for (unsigned c = 0; c < 256; ++c) {
    const bool c0 = c < 0x20 || c > 0x7E;
    const bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    const bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    const bool special_query = query || c == '\'';
    const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    const bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                          (c >= '[' && c <= ']') || c == '|';
    const bool component = userinfo || (c >= '$' && c <= '&') || c == '+' || c == ',';
    const bool form = component || c == '!' || (c >= '\'' && c <= ')') || c == '~';
    std::uint8_t bits = 0;
    if (c0) bits |= bit(EncodeSet::C0Control);
    if (fragment) bits |= bit(EncodeSet::Fragment);
    if (query) bits |= bit(EncodeSet::Query);
    if (special_query) bits |= bit(EncodeSet::SpecialQuery);
    if (path) bits |= bit(EncodeSet::Path);
    if (userinfo) bits |= bit(EncodeSet::Userinfo);
    if (component) bits |= bit(EncodeSet::Component);
    if (form) bits |= bit(EncodeSet::FormUrlencoded);
    table[c] = bits;
  }
  return table;
}();

}  // namespace detail

constexpr bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (detail::encode_set_table[byte] >> unsigned(set)) & 1u;
}

// Appends `bytes` to `out`, percent-encoding every byte in the set.
void percent_encode(std::string_view bytes, EncodeSet set, std::string& out);
// Appends one byte, percent-encoded when it is in the set.
inline void percent_encode_byte(unsigned char byte, EncodeSet set, std::string& out) {
  if (!in_encode_set(byte, set)) {
    out += static_cast<char>(byte);
    return;
  }
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', hex_digits[byte >> 4], hex_digits[byte & 0xF]};
  out.append(encoded, 3);
}

// Percent-decodes bytes: "%XY" with two hex digits becomes the byte.
std::string percent_decode(std::string_view bytes);
// The application/x-www-form-urlencoded byte serializer (space becomes "+").
void form_urlencode_bytes(std::string_view bytes, std::string& out);

}  // namespace lumarind::url
