/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Ill-formed input is replaced,
 * not reported, so neither direction has a failure result.
 */
#include "platform/win32/wide.h"

#include "utf8/utf8.h"

namespace lumarind::win32 {

std::wstring to_wide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    pos += d.length;
    const char32_t c = d.code_point;
    if (c < 0x10000) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      // U+1F600 gives v = 0xF600: the high unit is 0xD800 + 0x3D = 0xD83D, the low one 0xDC00 +
      // 0x200 = 0xDE00.
      const char32_t v = c - 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::string from_wide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A surrogate left here found no partner. Only its own unit was consumed, so the next one is
    // still read normally.
    if (c >= 0xD800 && c <= 0xDFFF) c = utf8::replacement_character;
    utf8::append(out, c);
  }
  return out;
}

}  // namespace lumarind::win32
