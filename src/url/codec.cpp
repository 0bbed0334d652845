#include "url/codec.h"

#include "utf8/utf8.h"

namespace lumarind::url {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_percent_byte(unsigned char byte, std::string& out) {
  out += '%';
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0xF];
}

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

std::u32string from_utf8_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = utf8::decode_at(text, i);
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

bool in_encode_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;  // the C0 control set is in every set
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= ']') || c == '|';
    case EncodeSet::Component:
      return in_encode_set(c, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' ||
             c == ',';
    case EncodeSet::FormUrlencoded:
      return in_encode_set(c, EncodeSet::Component) || c == '!' || (c >= '\'' && c <= ')') ||
             c == '~';
  }
  return true;
}

void percent_encode(char32_t c, EncodeSet set, std::string& out) {
  if (!in_encode_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  std::string bytes;
  utf8::append(bytes, c);
  for (const char byte : bytes) append_percent_byte(static_cast<unsigned char>(byte), out);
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
    } else if (byte >= 0x80 || in_encode_set(byte, EncodeSet::FormUrlencoded)) {
      append_percent_byte(byte, out);
    } else {
      out += ch;
    }
  }
}

}  // namespace lumarind::url
