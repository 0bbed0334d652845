#include "url/codec.h"

#include <array>
#include <utility>

#include "utf8/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumarind::url {

namespace {

int hex_value(char c) { return utf8::ascii_hex_value(static_cast<unsigned char>(c)); }

}  // namespace

std::optional<std::u32string> from_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = utf8::decode_at(text, i);
    if (!decoded.valid) return std::nullopt;
    out.push_back(decoded.code_point);
    i += decoded.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) utf8::append(out, c);
  return out;
}

namespace {

constexpr std::uint8_t mask_of(EncodeSet set) {
  return static_cast<std::uint8_t>(1u << unsigned(set));
}

#if defined(__SSE2__)
// The printable ASCII bytes (U+0021 to U+007E) a set encodes.
struct Printables {
  std::array<char, 94> bytes{};
  std::size_t count = 0;
};

constexpr Printables printables_in(EncodeSet set) {
  Printables found;
  for (unsigned c = 0x21; c < 0x7F; ++c) {
    if (in_encode_set(static_cast<unsigned char>(c), set)) found.bytes[found.count++] = char(c);
  }
  return found;
}

// Which of sixteen bytes the set encodes, one bit each. Every set encodes
// the bytes below U+0020 and from U+007F, all but the C0 control set also
// space; the printable ones are compared one by one.
template <EncodeSet set>
unsigned encoded_lanes(__m128i v) {
  static constexpr Printables printables = printables_in(set);
  constexpr char lowest = set == EncodeSet::C0Control ? 0x20 : 0x21;
  // Unsigned order through signed comparisons: flip the top bit of both sides.
  const __m128i flipped = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
  __m128i hit =
      _mm_or_si128(_mm_cmplt_epi8(flipped, _mm_set1_epi8(static_cast<char>(lowest ^ 0x80))),
                   _mm_cmpgt_epi8(flipped, _mm_set1_epi8(static_cast<char>(0x7E ^ 0x80))));
  [&]<std::size_t... k>(std::index_sequence<k...>) {
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(printables.bytes[k])))), ...);
  }
  (std::make_index_sequence<printables.count>());
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// The first position from `i` on that holds a byte the set encodes, or
// `size`; sixteen bytes at a time. The last bytes are read as the text's
// last sixteen, which may overlap bytes already looked at; a text shorter
// than that is read a byte at a time.
template <EncodeSet set>
std::size_t find_encoded(const unsigned char* data, std::size_t i, std::size_t size) {
  const auto block = [&](std::size_t at) {
    return encoded_lanes<set>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)));
  };
  for (; i + 16 <= size; i += 16) {
    if (const unsigned lanes = block(i); lanes != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(lanes));
  }
  if (i == size) return size;
  if (size >= 16) {
    const unsigned lanes = block(size - 16) >> (16 - (size - i));
    return lanes != 0 ? i + static_cast<std::size_t>(__builtin_ctz(lanes)) : size;
  }
  while (i < size && !in_encode_set(data[i], set)) ++i;
  return i;
}
#else
template <EncodeSet set>
std::size_t find_encoded(const unsigned char* data, std::size_t i, std::size_t size) {
  while (i < size && !in_encode_set(data[i], set)) ++i;
  return i;
}
#endif

template <EncodeSet set>
void percent_encode_in(std::string_view bytes, std::string& out) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  constexpr auto mask = mask_of(set);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // A run that needs no encoding is copied whole.
    std::size_t end = find_encoded<set>(data, i, size);
    out.append(bytes.data() + i, end - i);
    // Then the run of bytes to encode, written in place.
    for (i = end; end < size && (detail::encode_set_table[data[end]] & mask);) ++end;
    if (end == i) continue;
    const std::size_t at = out.size();
    out.resize(at + 3 * (end - i));
    char* written = out.data() + at;
    for (; i < end; ++i, written += 3) {
      written[0] = '%';
      written[1] = hex_digits[data[i] >> 4];
      written[2] = hex_digits[data[i] & 0xF];
    }
  }
}

}  // namespace

void percent_encode(std::string_view bytes, EncodeSet set, std::string& out) {
  switch (set) {
    case EncodeSet::C0Control:
      return percent_encode_in<EncodeSet::C0Control>(bytes, out);
    case EncodeSet::Fragment:
      return percent_encode_in<EncodeSet::Fragment>(bytes, out);
    case EncodeSet::Query:
      return percent_encode_in<EncodeSet::Query>(bytes, out);
    case EncodeSet::SpecialQuery:
      return percent_encode_in<EncodeSet::SpecialQuery>(bytes, out);
    case EncodeSet::Path:
      return percent_encode_in<EncodeSet::Path>(bytes, out);
    case EncodeSet::Userinfo:
      return percent_encode_in<EncodeSet::Userinfo>(bytes, out);
    case EncodeSet::Component:
      return percent_encode_in<EncodeSet::Component>(bytes, out);
    case EncodeSet::FormUrlencoded:
      return percent_encode_in<EncodeSet::FormUrlencoded>(bytes, out);
  }
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && hex_value(bytes[i + 1]) >= 0 &&
        hex_value(bytes[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
      i += 2;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

void form_urlencode_bytes(std::string_view bytes, std::string& out) {
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == ' ') {
      out += '+';
    } else {
      percent_encode_byte(byte, EncodeSet::FormUrlencoded, out);
    }
  }
}

}  // namespace lumarind::url
