#include "url/host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "url/codec.h"
#include "url/scan.h"
#include "utf8/utf8.h"

namespace lumarind::url {

namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_ascii_hex_digit(char32_t c) { return utf8::ascii_hex_value(c) >= 0; }

// Only for characters is_ascii_hex_digit admits.
std::uint32_t hex_value(char32_t c) { return static_cast<std::uint32_t>(utf8::ascii_hex_value(c)); }

// The IPv4 number parser. Values saturate above 2^32, which the callers reject
// either way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
  for (const char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    std::uint32_t digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    if (value > saturated) value = saturated;
  }
  return value;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // The last label, or the one before a single trailing dot.
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  // A number ends in a digit, a hex digit or the "x" of a bare "0x": most
  // domains are ruled out by their last letter.
  if (input.empty()) return false;
  const auto end = static_cast<unsigned char>(input.back());
  if (!is_ascii_hex_digit(end) && end != 'x' && end != 'X') return false;
  const auto dot = input.rfind('.');
  const auto last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Both kinds of number start with a digit ("0x" included).
  if (last.empty() || !is_ascii_digit(static_cast<unsigned char>(last[0]))) return false;
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  // A single trailing dot ends the last part rather than starting another.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::uint64_t numbers[4];
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const auto dot = input.find('.', start);
    if (count == 4) return std::nullopt;
    const auto number = parse_ipv4_number(input.substr(start, dot - start));
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
using Ipv6 = std::array<std::uint16_t, 8>;

std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 pieces{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> char32_t {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : 0xFFFFFFFF;
  };
  constexpr char32_t eof = 0xFFFFFFFF;

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    compress = ++piece_index;
  }
  while (at(pointer) != eof) {
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + hex_value(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != eof) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const std::uint32_t number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == eof) return std::nullopt;
    } else if (at(pointer) != eof) {
      return std::nullopt;
    }
    pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return pieces;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
bool append_opaque_host(std::string_view input, std::string& out) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return false;
  }
  percent_encode(input, EncodeSet::C0Control, out);
  return true;
}

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

const UIDNA* uts46() {
  // Nontransitional processing with CheckBidi and CheckJoiners; STD3 rules
  // and hyphen checks are off (hyphen errors are ignored below).
  static const std::unique_ptr<UIDNA, IdnaDeleter> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* handle = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? handle : nullptr);
  }();
  return idna.get();
}

// Errors UTS #46 reports that the URL Standard's settings turn off:
// CheckHyphens=false and VerifyDnsLength=false.
constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// UTS #46 ToASCII, written straight after the end of `out`; false on failure.
bool append_uts46(std::string_view domain, std::string& out) {
  const UIDNA* idna = uts46();
  if (!idna || domain.size() > 0x7FFFFFFF / 4) return false;
  const std::size_t start = out.size();
  std::size_t capacity = domain.size() * 4 + 64;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + capacity);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                               out.data() + start, static_cast<int32_t>(capacity), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity = static_cast<std::size_t>(length) + 1;
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0) break;
    out.resize(start + static_cast<std::size_t>(length));
    return true;
  }
  out.resize(start);
  return false;
}

// Whether a label with the Punycode prefix "xn--" starts at `i`.
bool starts_punycode_label(std::string_view domain, std::size_t i) {
  return (domain[i] | 0x20) == 'x' && (i == 0 || domain[i - 1] == '.') && i + 4 <= domain.size() &&
         (domain[i + 1] | 0x20) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-';
}

bool needs_uts46(std::string_view domain) {
  for (std::size_t i = 0; i < domain.size(); ++i) {
    if (static_cast<unsigned char>(domain[i]) >= 0x80 || starts_punycode_label(domain, i))
      return true;
  }
  return false;
}

// Bit 1: a forbidden host code point; bit 2: a forbidden domain code point.
constexpr std::array<std::uint8_t, 128> forbidden_table = [] {
  std::array<std::uint8_t, 128> table{};
  for (const char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) table[std::size_t(c)] = 3;
  for (std::size_t c = 0; c <= 0x1F; ++c) table[c] |= 2;
  table['%'] |= 2;
  table[0x7F] |= 2;
  return table;
}();

// Most domains are ASCII with no percent sign and no Punycode label; for them
// domain to ASCII amounts to lower-casing and the forbidden-code-point check.
// The bytes' classes are gathered, sixteen bytes at a time where SSE2 is
// there; only a hyphen calls for the look for "xn--" labels, and only an
// upper-case letter for lower-casing what is appended.
enum class PlainDomain { Done, Forbidden, NotPlain };

namespace plain {
constexpr std::uint8_t forbidden = 1, not_plain = 2, hyphen = 4, upper = 8;
}  // namespace plain

#if defined(__SSE2__)
// The classes of the first `count` of sixteen bytes.
std::uint8_t classify_plain_block(__m128i v, std::size_t count) {
  const auto byte = [](char c) { return _mm_set1_epi8(c); };
  // Controls, space and DEL (and the bytes from 0x80, which are not plain
  // anyway), then the printable forbidden domain code points.
  __m128i forbidden = _mm_or_si128(_mm_cmplt_epi8(v, byte(0x21)), _mm_cmpeq_epi8(v, byte(0x7F)));
  for (const char c : {'#', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|'})
    forbidden = _mm_or_si128(forbidden, _mm_cmpeq_epi8(v, byte(c)));
  // Bytes from 0x80 up are negative as signed bytes: never upper case.
  const __m128i upper =
      _mm_and_si128(_mm_cmpgt_epi8(v, byte('A' - 1)), _mm_cmplt_epi8(v, byte('Z' + 1)));
  const unsigned lanes = count >= 16 ? 0xFFFFu : (1u << count) - 1;
  const auto any = [&](__m128i mask) { return (_mm_movemask_epi8(mask) & lanes) != 0; };
  std::uint8_t seen = 0;
  if (any(_mm_or_si128(v, _mm_cmpeq_epi8(v, byte('%'))))) seen |= plain::not_plain;
  if (any(forbidden)) seen |= plain::forbidden;
  if (any(_mm_cmpeq_epi8(v, byte('-')))) seen |= plain::hyphen;
  if (any(upper)) seen |= plain::upper;
  return seen;
}
#else
constexpr std::array<std::uint8_t, 256> plain_domain_table = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t c = 0; c < 128; ++c) {
    if (forbidden_table[c] & 2) table[c] = plain::forbidden;
  }
  for (std::size_t c = 0x80; c < 256; ++c) table[c] = plain::not_plain;
  for (std::size_t c = 'A'; c <= 'Z'; ++c) table[c] = plain::upper;
  table['%'] = plain::not_plain;
  table['-'] = plain::hyphen;
  return table;
}();
#endif

PlainDomain append_plain_domain(std::string_view domain, std::string& out) {
  std::uint8_t seen = 0;
#if defined(__SSE2__)
  const auto* data = reinterpret_cast<const unsigned char*>(domain.data());
  std::size_t i = 0;
  for (; i + 16 <= domain.size(); i += 16)
    seen |= classify_plain_block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), 16);
  // The last bytes through a block of their own, zero after them.
  if (i < domain.size()) {
    const std::size_t count = domain.size() - i;
    seen |= classify_plain_block(detail::load_partial_block(data + i, count), count);
  }
#else
  for (const char c : domain) seen |= plain_domain_table[static_cast<unsigned char>(c)];
#endif
  if (seen & plain::hyphen) {
    for (std::size_t k = 0; k < domain.size(); ++k) {
      if (starts_punycode_label(domain, k)) seen |= plain::not_plain;
    }
  }
  // A domain that is not plain goes the general way, which also finds the
  // forbidden code points it may hold.
  if (seen & plain::not_plain) return PlainDomain::NotPlain;
  if (seen & plain::forbidden) return PlainDomain::Forbidden;
  const std::size_t start = out.size();
  out += domain;
  if (seen & plain::upper) {
    for (auto k = start; k < out.size(); ++k) out[k] = utf8::ascii_lower(out[k]);
  }
  return PlainDomain::Done;
}

// https://datatracker.ietf.org/doc/html/rfc3492#section-5: Punycode's
// parameters, and its bias adaptation (section 6.1).
namespace punycode {
constexpr std::uint64_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700, initial_bias = 72,
                        initial_n = 0x80;

constexpr std::uint64_t threshold(std::uint64_t k, std::uint64_t bias) {
  return k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
}

constexpr std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first_time) {
  delta = first_time ? delta / damp : delta / 2;
  delta += delta / points;
  std::uint64_t k = 0;
  while (delta > ((base - tmin) * tmax) / 2) {
    delta /= base - tmin;
    k += base;
  }
  return k + (base - tmin + 1) * delta / (delta + skew);
}
}  // namespace punycode

// https://datatracker.ietf.org/doc/html/rfc3492#section-6.3: the Punycode
// encoding of one label's code points, appended to `out`.
void append_punycode(std::u32string_view label, std::string& out) {
  using namespace punycode;
  const auto digit = [](std::uint64_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
  };
  std::uint64_t basic = 0;
  for (const char32_t c : label) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++basic;
    }
  }
  if (basic > 0) out += '-';
  std::uint64_t n = initial_n, delta = 0, bias = initial_bias;
  for (std::uint64_t handled = basic; handled < label.size(); ++delta, ++n) {
    std::uint64_t next = UINT64_MAX;
    for (const char32_t c : label) {
      if (c >= n && c < next) next = c;
    }
    delta += (next - n) * (handled + 1);
    n = next;
    for (const char32_t c : label) {
      if (c < n) ++delta;
      if (c != n) continue;
      std::uint64_t q = delta;
      for (std::uint64_t k = base;; k += base) {
        const std::uint64_t t = threshold(k, bias);
        if (q < t) break;
        out += digit(t + (q - t) % (base - t));
        q = (q - t) / (base - t);
      }
      out += digit(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
  }
}

// Most internationalized domains are written in a few scripts whose letters
// UTS #46 (nontransitional, as the URL Standard runs it) leaves alone or maps
// one to one: the Latin-1 letters U+00C0 to U+00FF (without U+00D7 and
// U+00F7), the basic Cyrillic letters U+0400 to U+045F, the small Greek
// letters U+03AC to U+03CE, Hiragana, Katakana and the CJK unified
// ideographs of U+4E00 to U+9FFF. None is a combining mark, composes with
// its neighbours under NFC or is written right to left, so for labels of
// these and ASCII the mapping is all there is: the labels are in NFC already,
// and neither CheckBidi nor CheckJoiners can fail. The mapping of each, or
// not_simple for any other code point:
constexpr char32_t not_simple = 0xFFFFFFFF;

constexpr char32_t simple_mapping(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) return c <= 0xDE ? c + 0x20 : c;
  if (c >= 0x3AC && c <= 0x3CE) return c;         // small Greek letters
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Cyrillic capitals with marks
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // basic Cyrillic capitals
  if (c >= 0x430 && c <= 0x45F) return c;         // small Cyrillic letters
  if (c >= 0x3041 && c <= 0x3096) return c;       // Hiragana
  if (c >= 0x30A1 && c <= 0x30FA) return c;       // Katakana
  if (c >= 0x4E00 && c <= 0x9FFF) return c;       // CJK unified ideographs
  return not_simple;
}

// A label's code points; a longer label than this is left to ICU.
struct Label {
  std::array<char32_t, 64> code_points;
  std::size_t length = 0;
  std::u32string_view view() const { return {code_points.data(), length}; }
  bool add(char32_t c) {
    if (length == code_points.size()) return false;
    code_points[length++] = c;
    return true;
  }
};

// https://datatracker.ietf.org/doc/html/rfc3492#section-6.2: the code
// points a label's Punycode (after "xn--") decodes to; false when it does
// not decode or is too long.
bool decode_punycode(std::string_view text, Label& label) {
  using namespace punycode;
  constexpr std::uint64_t last_code_point = 0x10FFFF;
  std::size_t in = 0;
  // The basic code points come before the last "-", when any do.
  if (const auto delimiter = text.rfind('-');
      delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t k = 0; k < delimiter; ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      if (c >= 0x80 || !label.add(c)) return false;
    }
    in = delimiter + 1;
  }
  std::uint64_t n = initial_n, i = 0, bias = initial_bias;
  while (in < text.size()) {
    const std::uint64_t old_i = i;
    for (std::uint64_t w = 1, k = base;; k += base) {
      if (in == text.size()) return false;
      const auto c = static_cast<unsigned char>(text[in++]);
      const std::uint64_t digit = c >= 'a' && c <= 'z'   ? c - 'a'
                                  : c >= '0' && c <= '9' ? c - '0' + 26
                                                         : base;
      if (digit >= base) return false;
      i += digit * w;
      // No label of ours gets near this; it keeps the arithmetic in range.
      if (i > last_code_point * label.code_points.size()) return false;
      const std::uint64_t t = threshold(k, bias);
      if (digit < t) break;
      w *= base - t;
    }
    const std::uint64_t points = label.length + 1;
    bias = adapt(i - old_i, points, old_i == 0);
    n += i / points;
    i %= points;
    if (n > last_code_point || label.length == label.code_points.size()) return false;
    const auto at = label.code_points.begin() + static_cast<std::ptrdiff_t>(i);
    std::copy_backward(at, label.code_points.begin() + static_cast<std::ptrdiff_t>(label.length),
                       label.code_points.begin() + static_cast<std::ptrdiff_t>(label.length + 1));
    *at = static_cast<char32_t>(n);
    ++label.length;
    ++i;
  }
  return true;
}

// A label of simple code points, mapped: as it is when ASCII, else "xn--"
// and its Punycode.
bool append_simple_label(std::string_view text, std::string& out) {
  Label label;
  bool ascii = true;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = utf8::decode_at(text, i);
    const char32_t mapped = decoded.valid ? simple_mapping(decoded.code_point) : not_simple;
    if (mapped == not_simple || !label.add(mapped)) return false;
    ascii = ascii && mapped < 0x80;
    i += decoded.length;
  }
  if (ascii) {
    for (const char32_t c : label.view()) out += static_cast<char>(c);
  } else {
    out += "xn--";
    append_punycode(label.view(), out);
  }
  return true;
}

// A label that is Punycode already ("xn--" in any case, then `rest`): UTS #46
// decodes it and checks the code points it gives, and keeps the label,
// lower-cased. Taken here when it decodes to simple code points that the
// mapping leaves as they are, some of them beyond ASCII, and when it is the
// very Punycode of them (so that no other decoding could read it
// differently); any other is ICU's to check.
bool append_simple_punycode_label(std::string_view rest, std::string& out) {
  std::string lowered(rest);
  for (char& c : lowered) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
  Label label;
  if (!decode_punycode(lowered, label)) return false;
  bool beyond_ascii = false;
  for (const char32_t c : label.view()) {
    if (simple_mapping(c) != c) return false;
    beyond_ascii = beyond_ascii || c >= 0x80;
  }
  std::string again;
  append_punycode(label.view(), again);
  if (!beyond_ascii || again != lowered) return false;
  out += "xn--";
  out += lowered;
  return true;
}

// UTS #46 ToASCII for a domain whose labels are all simple (see
// simple_mapping) or their Punycode, appended to `out`; false, `out` as it
// was, for any other domain, which ICU then takes.
bool append_simple_domain(std::string_view domain, std::string& out) {
  const std::size_t start = out.size();
  for (std::size_t begin = 0;;) {
    const auto dot = domain.find('.', begin);
    const auto text = domain.substr(begin, dot == std::string_view::npos ? dot : dot - begin);
    const bool done = !text.empty() && starts_punycode_label(text, 0)
                          ? append_simple_punycode_label(text.substr(4), out)
                          : append_simple_label(text, out);
    if (!done) {
      out.resize(start);
      return false;
    }
    if (dot == std::string_view::npos) return true;
    out += '.';
    begin = dot + 1;
  }
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii, appended to `out`;
// false (and `out` as it was) on failure.
bool append_domain_to_ascii(std::string_view domain, std::string& out, bool icu_only = false) {
  const std::size_t start = out.size();
  if (icu_only) {
    if (!append_uts46(domain, out)) return false;
  } else if (needs_uts46(domain)) {
    if (!append_simple_domain(domain, out) && !append_uts46(domain, out)) return false;
  } else {
    // For ASCII without Punycode labels UTS #46 amounts to lower-casing.
    out.append(domain);
    for (std::size_t i = start; i < out.size(); ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    }
  }
  bool valid = out.size() > start;
  for (std::size_t i = start; valid && i < out.size(); ++i) {
    valid = !is_forbidden_domain_code_point(static_cast<unsigned char>(out[i]));
  }
  if (!valid) out.resize(start);
  return valid;
}

// The serializers write into a buffer of their longest text ("[" and eight
// pieces of four digits with their colons, "]") and append it in one step.
struct HostText {
  char bytes[41];
  std::size_t size = 0;
  void add(char c) { bytes[size++] = c; }
};

void add_decimal(std::uint32_t byte, HostText& text) {
  if (byte >= 100) text.add(static_cast<char>('0' + byte / 100));
  if (byte >= 10) text.add(static_cast<char>('0' + byte / 10 % 10));
  text.add(static_cast<char>('0' + byte % 10));
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void append_ipv4(std::uint32_t address, std::string& out) {
  HostText text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    add_decimal((address >> shift) & 0xFF, text);
    if (shift) text.add('.');
  }
  out.append(text.bytes, text.size);
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void append_ipv6(const Ipv6& pieces, std::string& out) {
  // Compress the first longest run of two or more zero pieces.
  std::size_t best_start = 8;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  HostText text;
  text.add('[');
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      text.add(':');
      if (i == 0) text.add(':');
      ignore0 = true;
      continue;
    }
    const std::uint16_t piece = pieces[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit || started || shift == 0) {
        text.add(hex[digit]);
        started = true;
      }
    }
    if (i != 7) text.add(':');
  }
  text.add(']');
  out.append(text.bytes, text.size);
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) { return c < 0x80 && (forbidden_table[c] & 1); }

bool is_forbidden_domain_code_point(char32_t c) { return c < 0x80 && (forbidden_table[c] & 2); }

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (!append_domain_to_ascii(domain, out)) return std::nullopt;
  return out;
}

std::optional<std::string> domain_to_ascii_through_icu(std::string_view domain) {
  std::string out;
  if (!append_domain_to_ascii(domain, out, true)) return std::nullopt;
  return out;
}

std::optional<HostKind> parse_host(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input[0] == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    append_ipv6(*address, out);
    return HostKind::Ipv6;
  }
  if (is_opaque) {
    if (!append_opaque_host(input, out)) return std::nullopt;
    return HostKind::Opaque;
  }
  // The domain is the UTF-8 decoding (without BOM, with replacement) of the
  // percent-decoded input; input without '%' is valid UTF-8 already.
  const std::size_t start = out.size();
  switch (input.empty() ? PlainDomain::Forbidden : append_plain_domain(input, out)) {
    case PlainDomain::Done:
      break;
    case PlainDomain::Forbidden:
      return std::nullopt;
    case PlainDomain::NotPlain:
      const bool converted =
          input.find('%') == std::string_view::npos
              ? append_domain_to_ascii(input, out)
              : append_domain_to_ascii(utf8::to_valid(percent_decode(input)), out);
      if (!converted) return std::nullopt;
      break;
  }
  const std::string_view ascii = std::string_view(out).substr(start);
  if (!ends_in_a_number(ascii)) return HostKind::Domain;
  const auto address = parse_ipv4(ascii);
  out.resize(start);
  if (!address) return std::nullopt;
  append_ipv4(*address, out);
  return HostKind::Ipv4;
}

}  // namespace lumarind::url
