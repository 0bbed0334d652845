#include "url/codec.h"

#include "utf8/utf8.h"

namespace lumarind::url {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

void percent_encode(std::string_view bytes, EncodeSet set, std::string& out) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  const auto mask = static_cast<std::uint8_t>(1u << unsigned(set));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Runs that need no encoding are copied whole.
    std::size_t run = i;
    while (run < size && !(detail::encode_set_table[data[run]] & mask)) ++run;
    out.append(bytes.data() + i, run - i);
    for (i = run; i < size && (detail::encode_set_table[data[i]] & mask); ++i) {
      const char encoded[3] = {'%', hex_digits[data[i] >> 4], hex_digits[data[i] & 0xF]};
      out.append(encoded, 3);
    }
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
