// UTF-8 decoding shared by the text routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumarind {

inline constexpr std::uint32_t replacement_character = 0xFFFD;

// Decodes the code point starting at `offset` and moves `offset` past it.
// Malformed input never fails: each maximal ill-formed subsequence (as in the
// WHATWG and Unicode decoders) becomes one U+FFFD. `offset` must be below
// text.size().
std::uint32_t decode_utf8(std::string_view text, std::size_t& offset);

}  // namespace lumarind
