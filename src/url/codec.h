// UTF-8 and percent-encoding helpers of the URL parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarind::url {

// Strict UTF-8 to scalar values: overlong forms, surrogates and truncated
// sequences give nothing.
std::optional<std::u32string> from_utf8(std::string_view text);
std::string to_utf8(std::u32string_view text);
// UTF-8 decode with U+FFFD for every invalid sequence (WHATWG Encoding).
std::u32string from_utf8_lossy(std::string_view bytes);

enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

bool in_encode_set(char32_t c, EncodeSet set);
// UTF-8 percent-encodes c with the set, appending to out.
void percent_encode(char32_t c, EncodeSet set, std::string& out);
// Percent-decodes bytes: "%XY" with two hex digits becomes the byte.
std::string percent_decode(std::string_view bytes);
// The application/x-www-form-urlencoded byte serializer (space becomes "+").
void form_urlencode_bytes(std::string_view bytes, std::string& out);

}  // namespace lumarind::url
