#include "url/codec.h"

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

// Decodes one sequence at text[i]; returns the scalar value and its length, or
// length 0 when the sequence is invalid.
std::pair<char32_t, std::size_t> decode_one(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t value;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {0, 0};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return {0, 0};
    const unsigned char next = byte(i + k);
    if (next < (k == 1 ? lower : 0x80) || next > (k == 1 ? upper : 0xBF)) return {0, 0};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// Length of the maximal invalid prefix at i, for U+FFFD substitution: a
// truncated but so-far-valid sequence counts as one error.
std::size_t invalid_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return 1;
  }
  std::size_t k = 1;
  for (; k < length && i + k < text.size(); ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? lower : 0x80) || next > (k == 1 ? upper : 0xBF)) break;
  }
  return k;
}

}  // namespace

std::optional<std::u32string> from_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [value, length] = decode_one(text, i);
    if (length == 0) return std::nullopt;
    out.push_back(value);
    i += length;
  }
  return out;
}

std::u32string from_utf8_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [value, length] = decode_one(text, i);
    if (length == 0) {
      out.push_back(0xFFFD);
      i += invalid_length(text, i);
    } else {
      out.push_back(value);
      i += length;
    }
  }
  return out;
}

void append_utf8(char32_t c, std::string& out) {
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

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) append_utf8(c, out);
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
  append_utf8(c, bytes);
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
