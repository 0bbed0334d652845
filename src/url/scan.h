// Byte scans of the URL parser, sixteen bytes at a time where SSE2 is there
// (every x86-64 processor), a byte at a time elsewhere and for the tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumarind::url::detail {

// Whether every byte is printable ASCII, U+0021 to U+007E: such text is
// valid UTF-8, and the parser has no control, space, tab or newline to strip
// or remove from it.
inline bool is_printable_ascii(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Adding 0x5F takes U+0021..U+007E to 0x80..0xDD, the smallest numbers
  // as signed bytes (-128..-35), and every other byte above them.
  const __m128i shift = _mm_set1_epi8(0x5F);
  const __m128i last = _mm_set1_epi8(static_cast<char>(0xDD));
  __m128i outside = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    outside = _mm_or_si128(outside, _mm_cmpgt_epi8(_mm_add_epi8(v, shift), last));
  }
  if (_mm_movemask_epi8(outside) != 0) return false;
#endif
  for (; i < size; ++i) {
    if (data[i] < 0x21 || data[i] > 0x7E) return false;
  }
  return true;
}

// The first position at or after `from` that holds one of `stops`, or the
// size of the text.
template <char... stops>
std::size_t find_first_of(std::string_view text, std::size_t from = 0) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(stops)))), ...);
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (((c == stops) || ...)) return i;
  }
  return size;
}

}  // namespace lumarind::url::detail
