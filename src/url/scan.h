// Byte scans of the URL parser, sixteen bytes at a time where SSE2 is there
// (every x86-64 processor, little-endian as the partial loads take it), a
// byte at a time elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumarind::url::detail {

#if defined(__SSE2__)
// The first `count` (below 16) bytes at `p` in a block's low lanes, zero
// above them, read in pieces that stay inside the `count` bytes. Built in
// registers: a block stored piece by piece and loaded whole would stall.
inline __m128i load_partial_block(const unsigned char* p, std::size_t count) {
  std::uint64_t low = 0, high = 0;
  if (count >= 8) {
    std::memcpy(&low, p, 8);
    // The last eight bytes, moved down past those already in `low`.
    if (count > 8) {
      std::memcpy(&high, p + count - 8, 8);
      high >>= 8 * (16 - count);
    }
  } else if (count >= 4) {
    // Two four-byte pieces that may overlap; the bytes they share are equal.
    std::uint32_t first = 0, last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + count - 4, 4);
    low = first | (std::uint64_t{last} << (8 * (count - 4)));
  } else if (count > 0) {
    low = p[0] | (std::uint64_t{p[count / 2]} << (8 * (count / 2))) |
          (std::uint64_t{p[count - 1]} << (8 * (count - 1)));
  }
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
#endif

// Whether every byte is printable ASCII, U+0021 to U+007E: such text is
// valid UTF-8, and the parser has no control, space, tab or newline to strip
// or remove from it.
inline bool is_printable_ascii(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
#if defined(__SSE2__)
  // Adding 0x5F takes U+0021..U+007E to 0x80..0xDD, the smallest numbers
  // as signed bytes (-128..-35), and every other byte above them.
  const auto outside = [](__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(
        _mm_add_epi8(v, _mm_set1_epi8(0x5F)), _mm_set1_epi8(static_cast<char>(0xDD)))));
  };
  const auto block = [&](std::size_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
  };
  if (size < 16) return (outside(load_partial_block(data, size)) & ((1u << size) - 1)) == 0;
  unsigned found = 0;
  for (std::size_t i = 0; i + 16 < size; i += 16) found |= outside(block(i));
  // The last sixteen bytes, which may overlap the blocks before.
  return (found | outside(block(size - 16))) == 0;
#else
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0x21 || data[i] > 0x7E) return false;
  }
  return true;
#endif
}

// The first position in [from, limit) that holds one of `stops`, or `limit`
// (at most the size of the text). The bytes past `limit` may be read, in
// whole blocks up to the text's end.
template <char... stops>
std::size_t find_first_of(std::string_view text, std::size_t from = 0,
                          std::size_t limit = std::string_view::npos) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  if (limit > size) limit = size;
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i < limit && i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(stops)))), ...);
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) {
      const std::size_t found =
          i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      return found < limit ? found : limit;
    }
  }
#endif
  for (; i < limit; ++i) {
    const char c = static_cast<char>(data[i]);
    if (((c == stops) || ...)) return i;
  }
  return limit;
}

// Whole path segments at the start of a text, and where the last of them
// starts (0 when there is one, or none).
struct PlainSegments {
  std::size_t size = 0;
  std::size_t last = 0;
};

// How much of `text`, which starts at a path segment, is whole segments that
// the path state would copy as they are: segments that end in "/", "?", "#"
// or the end of the text, hold no byte of the path percent-encode set (nor a
// backslash when `special`), and start with neither "." nor "%", so that none
// is a dot segment. The run ends where a segment ends: the byte after it is
// "/", "?", "#" or the end.
inline PlainSegments plain_segments(std::string_view text, bool special) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // The run ends at `end`: its last segment starts after the "/" before it.
  const auto ending_at = [&](std::size_t end) {
    const auto slash = std::string_view(text.data(), end).rfind('/');
    return PlainSegments{end, slash == std::string_view::npos ? 0 : slash + 1};
  };
#if defined(__SSE2__)
  // A segment starts at the text's start and after each "/".
  unsigned starts = 1;
  // After the last "/" of the blocks before, as an offset into the text.
  std::size_t after_slash = 0;
  const auto byte = [](char c) { return _mm_set1_epi8(c); };
  for (std::size_t i = 0; i < size; i += 16) {
    const std::size_t count = size - i < 16 ? size - i : 16;
    const __m128i v = count == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))
                                  : load_partial_block(data + i, count);
    // Past the text's end counts as the path's end.
    const unsigned beyond = 0xFFFFu & ~((1u << count) - 1);
    const auto ends = beyond | static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                                   _mm_cmpeq_epi8(v, byte('?')), _mm_cmpeq_epi8(v, byte('#')))));
    // Outside U+0021..U+007E (as in is_printable_ascii), or printable and
    // in the path percent-encode set.
    __m128i bad = _mm_cmpgt_epi8(_mm_add_epi8(v, byte(0x5F)), byte(static_cast<char>(0xDD)));
    for (const char c : {'"', '<', '>', '^', '`', '{', '}'})
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, byte(c)));
    if (special) bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, byte('\\')));
    const auto slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte('/'))));
    const auto dots = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, byte('.')), _mm_cmpeq_epi8(v, byte('%')))));
    starts |= slashes << 1;
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(bad)) | (starts & dots);
    if (((stops | ends) & 0xFFFFu) != 0) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(stops | ends));
      const unsigned before = slashes & ((1u << first) - 1);
      const std::size_t last_slash_before =
          before ? i + 31 - static_cast<unsigned>(__builtin_clz(before)) : std::size_t{0};
      // An end of the path first: everything up to it is plain.
      if (ends & (1u << first)) return {i + first, before ? last_slash_before + 1 : after_slash};
      // Else the plain run ends at the last "/" before the byte.
      if (!before) return after_slash == 0 ? PlainSegments{} : ending_at(after_slash - 1);
      return ending_at(last_slash_before);
    }
    if (slashes) after_slash = i + 32 - static_cast<unsigned>(__builtin_clz(slashes));
    starts >>= 16;
  }
  return {size, after_slash};
#else
  bool at_start = true;
  std::size_t after_slash = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    if (c == '?' || c == '#') return {i, after_slash};
    const bool bad = c < 0x21 || c > 0x7E || c == '"' || c == '<' || c == '>' || c == '^' ||
                     c == '`' || c == '{' || c == '}' || (special && c == '\\') ||
                     (at_start && (c == '.' || c == '%'));
    if (bad) return after_slash == 0 ? PlainSegments{} : ending_at(after_slash - 1);
    at_start = c == '/';
    if (at_start) after_slash = i + 1;
  }
  return {size, after_slash};
#endif
}

}  // namespace lumarind::url::detail
