// XML: the subset SVG documents use. Builds a tree; entities and character
// references are expanded; DOCTYPE and processing instructions are skipped.
#include <charconv>

#include "raster/svg_detail.h"
#include "utf8/utf8.h"

namespace lumarind::svg::detail {

namespace {

// Reads an XML document in one forward pass and builds a tree of elements that own their names,
// attributes and text. All methods share one cursor into the input, and each expects it at the
// start of its own construct and leaves it just after. The document loop handles what may stand
// around the root, then element reading calls itself for children. The first failure records a
// message, returns false through every level and ends the parse without a tree.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  std::optional<XmlElement> document(std::string& error) {
    // A UTF-8 byte order mark is stepped over, as it would otherwise count as content before the
    // root.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    std::optional<XmlElement> root;
    while (true) {
      skip_space(s_, pos_);
      if (pos_ >= s_.size()) break;
      if (starts("<?")) {
        if (!skip_past("?>")) return fail(error, "unterminated processing instruction");
      } else if (starts("<!--")) {
        if (!comment()) return fail(error, "unterminated comment");
      } else if (starts("<!DOCTYPE")) {
        if (root || !doctype()) return fail(error, "bad DOCTYPE");
      } else if (starts("<") && !root) {
        root.emplace();
        if (!element(*root, 0)) return fail(error, error_);
      } else {
        return fail(error, root ? "content after the root element" : "no root element");
      }
    }
    if (!root) return fail(error, "no root element");
    return root;
  }

 private:
  // Lets callers report and return in one statement, handing the message to the caller's string.
  static std::optional<XmlElement> fail(std::string& error, std::string message) {
    error = std::move(message);
    return std::nullopt;
  }
  // The cursor must not be past the end, because substr throws there; a shorter remainder simply
  // compares unequal.
  bool starts(std::string_view prefix) const { return s_.substr(pos_, prefix.size()) == prefix; }
  // On failure the cursor does not move.
  bool skip_past(std::string_view end) {
    const std::size_t at = s_.find(end, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + end.size();
    return true;
  }
  bool comment() {
    // Stepping over the whole opening first keeps its own dashes from being taken as part of the
    // end mark.
    pos_ += 4;
    return skip_past("-->");
  }
  // <!DOCTYPE name ... [internal subset]>; the subset is skipped whole.
  bool doctype() {
    pos_ += 9;
    char quote = 0;
    int brackets = 0;
    for (; pos_ < s_.size(); ++pos_) {
      const char c = s_[pos_];
      // Inside quotes only the matching quote counts, so a '>' or bracket in a literal does not
      // end the declaration early.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        // A '>' inside the subset belongs to a declaration there; the closing one counts only once
        // the brackets are balanced.
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        ++pos_;
        return true;
      }
    }
    return false;
  }
  static bool name_char(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of multi-byte UTF-8 characters are accepted as they are, without decoding.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80)
      return true;
    return !first && (is_digit(c) || c == '-' || c == '.');
  }
  bool name(std::string& out) {
    const std::size_t begin = pos_;
    if (pos_ >= s_.size() || !name_char(s_[pos_], true)) return false;
    while (pos_ < s_.size() && name_char(s_[pos_], false)) ++pos_;
    out.assign(s_.substr(begin, pos_ - begin));
    return true;
  }
  // Returns false so that a parsing method can set the message and fail in one statement.
  bool error(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Appends the expansion of the reference at pos_ ('&').
  bool reference(std::string& out) {
    const std::size_t end = s_.find(';', pos_);
    // Limits the distance to the semicolon, so a stray '&' does not take in text far ahead. The
    // longest reference with no leading zeros, "&#x10FFFF;", fits.
    if (end == std::string_view::npos || end - pos_ > 12) return error("bad entity reference");
    const std::string_view body = s_.substr(pos_ + 1, end - pos_ - 1);
    // The cursor moves past the semicolon here, so callers must not advance again.
    pos_ = end + 1;
    if (body == "lt") return out += '<', true;
    if (body == "gt") return out += '>', true;
    if (body == "amp") return out += '&', true;
    if (body == "quot") return out += '"', true;
    if (body == "apos") return out += '\'', true;
    // The size test comes first because body[1] is read below.
    if (body.size() < 2 || body[0] != '#') return error("unknown entity");
    std::uint32_t code = 0;
    const bool hex = body[1] == 'x';
    // For "&#x41;" the digits are "41" in base 16, which gives 65 and appends 'A'; "&#65;" gives
    // the same in base 10.
    const std::string_view digits = body.substr(hex ? 2 : 1);
    const auto [p, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // The end pointer must reach the last digit, which rejects "&#65x;". Zero, surrogates and
    // values above 0x10FFFF are not characters XML can hold.
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || code == 0 ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return error("bad character reference");
    utf8::append(out, static_cast<char32_t>(code));
    return true;
  }

  bool element(XmlElement& out, int depth) {
    // Each level of nesting is one recursive call, so this bounds the use of the stack.
    if (depth >= max_depth) return error("elements nested too deeply");
    ++pos_;  // '<'
    if (!name(out.name)) return error("bad element name");
    while (true) {
      // Remembered to see whether white space was passed: 'a="1"b="2"' is refused, while "/>" and
      // ">" may follow directly.
      const std::size_t before = pos_;
      skip_space(s_, pos_);
      if (pos_ >= s_.size()) return error("unterminated start tag");
      if (starts("/>")) {
        pos_ += 2;
        return true;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (before == pos_) return error("attributes must be separated by white space");
      std::string key;
      if (!name(key)) return error("bad attribute name");
      skip_space(s_, pos_);
      if (pos_ >= s_.size() || s_[pos_] != '=') return error("attribute without value");
      ++pos_;
      skip_space(s_, pos_);
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
        return error("unquoted attribute value");
      }
      const char quote = s_[pos_++];
      std::string value;
      while (true) {
        if (pos_ >= s_.size()) return error("unterminated attribute value");
        const char c = s_[pos_];
        if (c == quote) {
          ++pos_;
          break;
        }
        if (c == '<') return error("'<' in attribute value");
        if (c == '&') {
          // Expanded characters are appended untouched, so a newline written as "&#10;" stays a
          // newline, unlike a literal one.
          if (!reference(value)) return false;
          continue;
        }
        // Attribute-value normalisation: white space characters become spaces.
        value += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
        ++pos_;
      }
      // Checked after the value is read and before it is stored, so each name occurs once per
      // element.
      if (out.attribute(key)) return error("duplicate attribute");
      out.attributes.emplace_back(std::move(key), std::move(value));
    }
    // Content.
    while (true) {
      if (pos_ >= s_.size()) return error("unclosed element <" + out.name + ">");
      const char c = s_[pos_];
      if (c == '<') {
        if (starts("</")) {
          pos_ += 2;
          std::string closing;
          // The names must match exactly, including case and any prefix.
          if (!name(closing) || closing != out.name) return error("mismatched end tag");
          skip_space(s_, pos_);
          if (pos_ >= s_.size() || s_[pos_] != '>') return error("bad end tag");
          ++pos_;
          return true;
        }
        if (starts("<!--")) {
          if (!comment()) return error("unterminated comment");
        } else if (starts("<![CDATA[")) {
          const std::size_t begin = pos_ + 9;
          const std::size_t end = s_.find("]]>", begin);
          if (end == std::string_view::npos) return error("unterminated CDATA section");
          // Copied as it stands, so '&' and '<' inside have no special meaning.
          out.text.append(s_.substr(begin, end - begin));
          pos_ = end + 3;
        } else if (starts("<?")) {
          if (!skip_past("?>")) return error("unterminated processing instruction");
        } else if (starts("<!")) {
          return error("unexpected markup declaration");
        } else {
          out.children.emplace_back();
          // The child is filled in place. The reference stays valid because this element's list of
          // children does not grow until the call returns.
          if (!element(out.children.back(), depth + 1)) return false;
        }
      } else if (c == '&') {
        if (!reference(out.text)) return false;
      } else {
        // Text from before, between and after children runs together in one string, and its
        // position among them is not kept.
        out.text += c;
        ++pos_;
      }
    }
  }

  // A view, so the input must stay alive while the reader is in use.
  std::string_view s_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// The error string is written only on failure. The reader is a temporary, so each call starts with
// a fresh cursor and message.
std::optional<XmlElement> read_xml(std::string_view text, std::string& error) {
  return XmlReader(text).document(error);
}

}  // namespace lumarind::svg::detail
