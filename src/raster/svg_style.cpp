// Style: the properties we render, style sheets and their cascade.
#include <algorithm>
#include <cmath>

#include "raster/svg_detail.h"

namespace lumarind::svg::detail {

namespace {

// Reads CSS text into rules and declarations and works out the final style of an element. Comments
// are stripped first, then rule blocks are split into selectors and declarations held as own
// strings. For an element, the declarations from its attributes, the matching rules and its inline
// style are sorted from weakest to strongest and applied in that order over a copy of the parent's
// style. A value that does not parse changes nothing, so the weaker one before it stands.
std::string strip_css_comments(std::string_view css) {
  std::string out;
  for (std::size_t i = 0; i < css.size(); ++i) {
    if (css.substr(i, 2) == "/*") {
      const std::size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 1;
      out += ' ';
      continue;
    }
    out += css[i];
  }
  return out;
}

std::vector<Declaration> parse_declarations(std::string_view text) {
  std::vector<Declaration> result;
  std::size_t pos = 0;
  // The bound includes the size, so an empty item after a final semicolon is also visited; it has
  // no colon and is skipped. The last item sets pos beyond the size and ends the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(pos, end - pos);
    // The first colon splits the item, so a value may itself contain colons.
    const std::size_t colon = item.find(':');
    if (colon != std::string_view::npos) {
      Declaration d;
      d.property.assign(trim(item.substr(0, colon)));
      std::string_view value = trim(item.substr(colon + 1));
      const std::size_t bang = value.rfind('!');
      // Spaces around the word are trimmed, so "red ! important" gives the value "red" and sets
      // the flag.
      if (bang != std::string_view::npos &&
          equals_ignoring_case(trim(value.substr(bang + 1)), "important")) {
        d.important = true;
        value = trim(value.substr(0, bang));
      }
      d.value.assign(value);
      // Property names are compared in lower case later on; the value keeps its case.
      for (char& c : d.property) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
      if (!d.property.empty()) result.push_back(std::move(d));
    }
    pos = end + 1;
  }
  return result;
}

bool css_ident_char(char c) {
  // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be negative
  // and fail the test.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A compound selector of type, #id and .class parts; combinators are not
// supported and make the selector never match.
std::optional<Selector> parse_selector(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  Selector selector;
  std::size_t pos = 0;
  auto ident = [&]() {
    const std::size_t begin = pos;
    while (pos < text.size() && css_ident_char(text[pos])) ++pos;
    return std::string(text.substr(begin, pos - begin));
  };
  // A star sets no type and adds no specificity, so it restricts nothing by itself.
  if (text[0] == '*') {
    pos = 1;
  } else if (css_ident_char(text[0])) {
    selector.type = ident();
    selector.specificity += 1;
  }
  // Each pass takes a mark and the name after it. "g.a#b" scores 1 + 100 + 10000 = 10101. In "g
  // rect" the mark is a space, which ends in the last branch and rejects the selector.
  while (pos < text.size()) {
    const char c = text[pos++];
    std::string part = ident();
    if (part.empty()) return std::nullopt;
    if (c == '.') {
      selector.classes.push_back(std::move(part));
      selector.specificity += 100;
    } else if (c == '#') {
      selector.id = std::move(part);
      selector.specificity += 10000;
    } else {
      return std::nullopt;
    }
  }
  return selector;
}

// Every part the selector has must hold, while empty parts are not tested. Names are compared with
// case.
bool matches(const Selector& selector, std::string_view local_name, const XmlElement& element) {
  if (!selector.type.empty() && selector.type != local_name) return false;
  if (!selector.id.empty()) {
    const std::string* id = element.attribute("id");
    if (!id || *id != selector.id) return false;
  }
  if (!selector.classes.empty()) {
    const std::string* cls = element.attribute("class");
    if (!cls) return false;
    // The names are views into the element's own attribute string, which stays in place during the
    // loop.
    const auto names = split_space(*cls);
    for (const std::string& wanted : selector.classes) {
      if (std::find(names.begin(), names.end(), std::string_view(wanted)) == names.end()) {
        return false;
      }
    }
  }
  return true;
}

// Paint: none, or anything that paints (a colour, currentColor, a paint
// server reference); only coverage matters here.
std::optional<bool> parse_paint(std::string_view value) {
  value = trim(value);
  if (value.empty()) return std::nullopt;
  if (equals_ignoring_case(value, "none") || equals_ignoring_case(value, "transparent")) {
    return false;
  }
  if (value[0] == '#') {
    const std::string_view hex = value.substr(1);
    const bool all_hex = std::all_of(hex.begin(), hex.end(), [](char c) {
      return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    // The length test also rejects a lone "#", for which all_of is true because there are no
    // characters to check.
    if (all_hex && (hex.size() == 3 || hex.size() == 4 || hex.size() == 6 || hex.size() == 8)) {
      return true;
    }
    return std::nullopt;
  }
  if (value.find('(') != std::string_view::npos) {
    if (value.find(')') == std::string_view::npos) return std::nullopt;
    return true;
  }
  // Any purely alphabetic word is taken as a colour name without looking it up.
  const bool word = std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (word) return true;
  return std::nullopt;
}

// Applies one declaration; false if the value is not valid for it.
bool apply_property(Style& style, const Style& parent, std::string_view property,
                    std::string_view value, double diagonal) {
  value = trim(value);
  // Copying from the parent is needed although style began as its copy, because a weaker
  // declaration may have changed the field since.
  if (equals_ignoring_case(value, "inherit")) {
    if (property == "fill")
      style.fill = parent.fill;
    else if (property == "stroke")
      style.stroke = parent.stroke;
    else if (property == "stroke-width")
      style.stroke_width = parent.stroke_width;
    else if (property == "stroke-linecap")
      style.line_cap = parent.line_cap;
    else if (property == "stroke-linejoin")
      style.line_join = parent.line_join;
    else if (property == "stroke-miterlimit")
      style.miter_limit = parent.miter_limit;
    else if (property == "fill-rule")
      style.fill_rule = parent.fill_rule;
    else if (property == "visibility")
      style.visible = parent.visible;
    else
      return false;
    return true;
  }
  if (property == "fill" || property == "stroke") {
    const auto paint = parse_paint(value);
    if (!paint) return false;
    (property == "fill" ? style.fill : style.stroke) = *paint;
  } else if (property == "stroke-width") {
    const auto width = parse_length(value, diagonal);
    // Zero is a valid width; only negative ones are refused.
    if (!width || *width < 0) return false;
    style.stroke_width = *width;
  } else if (property == "stroke-linecap") {
    if (value == "butt")
      style.line_cap = LineCap::Butt;
    else if (value == "round")
      style.line_cap = LineCap::Round;
    else if (value == "square")
      style.line_cap = LineCap::Square;
    else
      return false;
  } else if (property == "stroke-linejoin") {
    // SVG 2's miter-clip and arcs fall back to miter.
    if (value == "miter" || value == "miter-clip" || value == "arcs")
      style.line_join = LineJoin::Miter;
    else if (value == "round")
      style.line_join = LineJoin::Round;
    else if (value == "bevel")
      style.line_join = LineJoin::Bevel;
    else
      return false;
  } else if (property == "stroke-miterlimit") {
    const auto limit = parse_number(value);
    // The miter length is never less than the stroke width, so a limit below 1 has no meaning.
    if (!limit || *limit < 1) return false;
    style.miter_limit = *limit;
  } else if (property == "fill-rule") {
    if (value == "nonzero")
      style.fill_rule = FillRule::NonZero;
    else if (value == "evenodd")
      style.fill_rule = FillRule::EvenOdd;
    else
      return false;
  } else if (property == "display") {
    // Any value except "none" shows the element.
    style.display = value != "none";
  } else if (property == "visibility") {
    if (value == "visible")
      style.visible = true;
    else if (value == "hidden" || value == "collapse")
      style.visible = false;
    else
      return false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Appends to rules, so several sheets can be read into one list in document order. The text is
// copied while comments are stripped, and what is stored are strings, not views into that copy.
void parse_style_sheet(std::string_view raw, std::vector<Rule>& rules) {
  const std::string css = strip_css_comments(raw);
  std::size_t pos = 0;
  while (pos < css.size()) {
    const std::size_t open = css.find('{', pos);
    if (open == std::string::npos) break;
    const std::string_view prelude = trim(std::string_view(css).substr(pos, open - pos));
    // Find the matching brace (at-rules may nest blocks).
    std::size_t close = open + 1;
    int depth = 1;
    for (; close < css.size() && depth > 0; ++close) {
      if (css[close] == '{') ++depth;
      if (css[close] == '}') --depth;
    }
    // close stands one past the matching brace. In "a{b}" it ends at 4, so the body ends at 3 and
    // is "b". A block that is never closed runs to the end of the text.
    const std::size_t body_end = depth == 0 ? close - 1 : css.size();
    // Moved on before the at-rule test, so that skipping one also skips the blocks nested in it.
    pos = close;
    if (!prelude.empty() && prelude[0] == '@') continue;  // @media and friends
    const auto declarations =
        parse_declarations(std::string_view(css).substr(open + 1, body_end - open - 1));
    std::size_t start = 0;
    while (start <= prelude.size()) {
      std::size_t comma = prelude.find(',', start);
      if (comma == std::string_view::npos) comma = prelude.size();
      if (auto selector = parse_selector(prelude.substr(start, comma - start))) {
        // Each selector in a comma list becomes a rule with its own specificity and a copy of the
        // declarations. The order is the rule's index in the list, which settles ties between
        // equal selectors.
        rules.push_back({std::move(*selector), declarations, rules.size()});
      }
      start = comma + 1;
    }
  }
}

// Gives a length in px, at 96 px to the inch: "1in" is 96, "3pt" is 4, and "50%" with a base of
// 200 is 100. The unit must touch the number, since "10 px" leaves " px", which matches no unit.
std::optional<double> parse_length(std::string_view text, double percent_base) {
  text = trim(text);
  std::size_t pos = 0;
  const auto number = read_number(text, pos);
  if (!number) return std::nullopt;
  const std::string_view unit = text.substr(pos);
  double factor = 0;
  if (unit.empty() || unit == "px") {
    factor = 1;
  } else if (unit == "%") {
    factor = percent_base / 100;
  } else if (unit == "pt") {
    factor = 4.0 / 3.0;
  } else if (unit == "pc") {
    factor = 16;
  } else if (unit == "in") {
    factor = 96;
  } else if (unit == "cm") {
    factor = 96 / 2.54;
  } else if (unit == "mm") {
    factor = 96 / 25.4;
  } else if (unit == "em") {
    // Font-relative units use fixed sizes here, 16 for em and 8 for ex, as no font size is passed
    // in.
    factor = 16;
  } else if (unit == "ex") {
    factor = 8;
  } else {
    return std::nullopt;
  }
  const double value = *number * factor;
  // A finite number can still overflow when multiplied by its unit.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The diagonal is the base for percentages in stroke-width: 10% of 200 is 20.
Style compute_style(const XmlElement& element, std::string_view name, const Style& parent,
                    const std::vector<Rule>& rules, double diagonal) {
  Style style = parent;
  // Reset before the cascade, so an element is hidden by its own declarations and not by the
  // copied value.
  style.display = true;  // not inherited
  struct Candidate {
    int priority;
    std::size_t order;
    // Points into the attribute list, the inline list or the rules. Those vectors must not grow
    // once candidates exist, so they are filled first.
    const Declaration* declaration;
  };
  std::vector<Declaration> attributes;
  for (const auto& [key, value] : element.attributes) {
    // These keys hold no style property of their own. Other unknown names may pass, since
    // apply_property refuses them.
    if (key == "style" || key == "class" || key == "id" || key == "transform" || key == "d") {
      continue;
    }
    attributes.push_back({key, value, false});
  }
  std::vector<Declaration> inline_style;
  if (const std::string* s = element.attribute("style")) {
    inline_style = parse_declarations(strip_css_comments(*s));
  }
  std::vector<Candidate> candidates;
  for (const Declaration& d : attributes) candidates.push_back({0, 0, &d});
  for (const Rule& rule : rules) {
    if (!matches(rule.selector, name, element)) continue;
    for (const Declaration& d : rule.declarations) {
      candidates.push_back(
          {d.important ? 3000000 + rule.selector.specificity : 1000000 + rule.selector.specificity,
           rule.order, &d});
    }
  }
  for (std::size_t i = 0; i < inline_style.size(); ++i) {
    const Declaration& d = inline_style[i];
    candidates.push_back({d.important ? 4000000 : 2000000, i, &d});
  }
  // Stability keeps declarations of one rule, which tie on both keys, in written order, so the
  // later one wins.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
                   });
  for (const Candidate& c : candidates) {
    // The result is ignored on purpose of the cascade: a refused declaration leaves the style as
    // the weaker ones made it.
    apply_property(style, parent, c.declaration->property, c.declaration->value, diagonal);
  }
  return style;
}

}  // namespace lumarind::svg::detail
