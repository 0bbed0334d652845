// The document: the XML tree read into shapes with their computed style, the
// basic shapes' geometry and the root viewBox.
#include "raster/svg.h"

#include <array>
#include <cmath>
#include <map>

#include "raster/svg_detail.h"

namespace lumarind::svg {

using namespace detail;

namespace {

// Compared character for character with the URI a prefix is bound to; an element bound to any
// other URI is treated as foreign.
constexpr std::string_view svg_namespace = "http://www.w3.org/2000/svg";

// Namespace prefixes in scope, "" for the default namespace.
struct Namespaces {
  // The transparent comparator lets local_name() look up a string_view without building a string.
  std::map<std::string, std::string, std::less<>> prefixes;
};

// "transform" lists (SVG 1.1 7.6); an error invalidates the whole list.
std::optional<Transform> parse_transform(std::string_view text) {
  Transform result;
  std::size_t pos = 0;
  skip_space(text, pos);
  while (pos < text.size()) {
    const std::size_t begin = pos;
    while (pos < text.size() &&
           ((text[pos] >= 'a' && text[pos] <= 'z') || (text[pos] >= 'A' && text[pos] <= 'Z'))) {
      ++pos;
    }
    const std::string_view name = text.substr(begin, pos - begin);
    skip_space(text, pos);
    if (pos >= text.size() || text[pos] != '(') return std::nullopt;
    ++pos;
    std::vector<double> args;
    skip_space(text, pos);
    while (pos < text.size() && text[pos] != ')') {
      const auto v = read_number(text, pos);
      // No transform function takes more than six numbers, so a seventh rejects the list at once
      // and args stays small whatever the input.
      if (!v || args.size() == 6) return std::nullopt;
      args.push_back(*v);
      skip_comma_space(text, pos);
    }
    if (pos >= text.size()) return std::nullopt;
    ++pos;  // ')'
    const std::size_t n = args.size();
    Transform t;
    if (name == "matrix" && n == 6) {
      t = {args[0], args[1], args[2], args[3], args[4], args[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      t.e = args[0];
      t.f = n == 2 ? args[1] : 0;
    } else if (name == "scale" && (n == 1 || n == 2)) {
      t.a = args[0];
      t.d = n == 2 ? args[1] : args[0];
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      const SinCos sc = sin_cos(radians(std::fmod(args[0], 360.0)));
      t = {sc.cos, sc.sin, -sc.sin, sc.cos, 0, 0};
      // Rotation about a point: move the centre to the origin, rotate, move back. rotate(90 12 12)
      // takes (12, 0) to (0, -12), then (12, 0), then (24, 12).
      if (n == 3) {
        t = multiply(multiply(Transform{1, 0, 0, 1, args[1], args[2]}, t),
                     Transform{1, 0, 0, 1, -args[1], -args[2]});
      }
    } else if ((name == "skewX" || name == "skewY") && n == 1) {
      const SinCos sc = sin_cos(radians(std::fmod(args[0], 360.0)));
      // The tangent has no value at a right angle, so such a skew invalidates the list instead of
      // dividing by zero.
      if (sc.cos == 0) return std::nullopt;
      (name == "skewX" ? t.c : t.b) = sc.sin / sc.cos;
    } else {
      return std::nullopt;
    }
    // Appending on the right makes the last function in the text act on the point first. With
    // "translate(10 20) scale(2)", the point (1, 1) becomes (2, 2) and then (12, 22).
    result = multiply(result, t);
    skip_comma_space(text, pos);
  }
  return result;
}

// Points of <polyline>/<polygon>: pairs of numbers; an odd one out is dropped.
std::vector<Point> parse_points(std::string_view text) {
  std::vector<double> values;
  std::size_t pos = 0;
  skip_space(text, pos);
  while (pos < text.size()) {
    const auto v = read_number(text, pos);
    // Unreadable text ends the list but keeps the points before it, unlike parse_transform(),
    // which discards everything.
    if (!v) break;
    values.push_back(*v);
    skip_comma_space(text, pos);
  }
  std::vector<Point> points;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2)
    points.push_back({values[i], values[i + 1]});
  return points;
}

// Four quarter arcs, starting at the rightmost point and running clockwise on screen. One full arc
// would not do: SVG omits an arc whose start and end points coincide.
void add_ellipse(PathBuilder& b, double cx, double cy, double rx, double ry) {
  b.move({cx + rx, cy});
  b.arc(rx, ry, 0, false, true, {cx, cy + ry});
  b.arc(rx, ry, 0, false, true, {cx - rx, cy});
  b.arc(rx, ry, 0, false, true, {cx, cy - ry});
  b.arc(rx, ry, 0, false, true, {cx + rx, cy});
  b.close();
}

// Fills a Document from the XML tree in two passes. collect_styles() has to cover the whole tree
// before build() starts, because a style element may come after the shapes its rules apply to. The
// viewport size must also be set before build(), which resolves percentages against it.
class TreeBuilder {
 public:
  explicit TreeBuilder(Document& document) : document_(document) {}

  void collect_styles(const XmlElement& element, Namespaces ns, int depth) {
    // Must precede local_name(), since an element may declare the very prefix it uses. ns is a
    // copy, so the declaration reaches the children but not the siblings.
    update_namespaces(element, ns);
    if (local_name(element, ns) == "style") {
      const std::string* type = element.attribute("type");
      if (!type || trim(*type).empty() || equals_ignoring_case(trim(*type), "text/css")) {
        parse_style_sheet(element.text, rules_);
      }
    }
    // An element at max_depth still has its own style text read; just its children are left out,
    // which bounds the recursion.
    if (depth >= max_depth) return;
    for (const XmlElement& child : element.children) collect_styles(child, ns, depth + 1);
  }

  // Walks down with the inherited style and the accumulated transform, appending shapes in
  // document order. The root counts as a container whatever local_name() returns, and its own
  // transform attribute is not applied.
  void build(const XmlElement& element, Namespaces ns, const Style& parent,
             const Transform& parent_transform, bool root) {
    update_namespaces(element, ns);
    const std::string_view name = local_name(element, ns);
    const bool container = root || name == "g" || name == "a" || name == "svg";
    const bool shape = name == "path" || name == "rect" || name == "circle" || name == "ellipse" ||
                       name == "line" || name == "polyline" || name == "polygon";
    if (!container && !shape) return;  // not rendered (defs, text, style, unknown...)
    const Style style = compute_style(element, name, parent, rules_, diagonal());
    // This drops the whole subtree. Visibility is tested further down, on shapes alone, so a
    // hidden group still has its children visited with their own computed style.
    if (!style.display) return;
    Transform transform = parent_transform;
    if (!root) {
      if (const std::string* t = element.attribute("transform")) {
        // A list that does not parse is ignored, and the element keeps its parent's transform.
        if (const auto parsed = parse_transform(*t)) transform = multiply(transform, *parsed);
      }
    }
    if (container) {
      for (const XmlElement& child : element.children) build(child, ns, style, transform, false);
      return;
    }
    Shape out;
    out.path = geometry(element, name);
    if (out.path.verbs.empty() || !style.visible) return;
    out.transform = transform;
    // Assigns just the PaintProperties base of the shape, so the path and transform set above are
    // kept.
    static_cast<PaintProperties&>(out) = style;
    // A line encloses no area, so it is never filled; without a visible stroke it is not stored at
    // all.
    out.fill = style.fill && name != "line";
    out.stroke = style.stroke && style.stroke_width > 0;
    if (out.fill || out.stroke) document_.shapes.push_back(std::move(out));
  }

  // In user units, the base for x and y percentages. parse() replaces both defaults before it
  // calls build().
  double viewport_width = 100, viewport_height = 100;

  // The base of percentages that are neither horizontal nor vertical.
  double diagonal() const {
    // For a square viewport this equals the side: 24 x 24 gives 24. For 30 x 40 it is the square
    // root of 1250, about 35.4.
    return std::sqrt((viewport_width * viewport_width + viewport_height * viewport_height) / 2);
  }

 private:
  static void update_namespaces(const XmlElement& element, Namespaces& ns) {
    for (const auto& [key, value] : element.attributes) {
      if (key == "xmlns") ns.prefixes[""] = value;
      if (key.starts_with("xmlns:")) ns.prefixes[key.substr(6)] = value;
    }
  }

  // The local name of an element in the SVG namespace (or in no namespace,
  // which stand-alone icon files sometimes omit); empty for foreign elements.
  static std::string_view local_name(const XmlElement& element, const Namespaces& ns) {
    std::string_view name = element.name;
    std::string_view prefix;
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
      prefix = name.substr(0, colon);
      name = name.substr(colon + 1);
    }
    const auto it = ns.prefixes.find(prefix);
    // Without a default namespace a plain name is accepted as it stands. An undeclared prefix
    // gives an empty name, which matches no container or shape, so build() skips the element
    // unless it is the root.
    if (it == ns.prefixes.end()) return prefix.empty() ? name : std::string_view();
    return it->second == svg_namespace ? name : std::string_view();
  }

  double number_attribute(const XmlElement& e, std::string_view key, double base) const {
    const std::string* value = e.attribute(key);
    if (!value) return 0;
    // Missing and unreadable values both become 0, which the size checks in geometry() then treat
    // as nothing to draw.
    return parse_length(*value, base).value_or(0);
  }

  Path geometry(const XmlElement& e, std::string_view name) const {
    const double w = viewport_width, h = viewport_height;
    PathBuilder b;
    if (name == "path") {
      const std::string* d = e.attribute("d");
      return d ? parse_path_data(*d).path : Path{};
    }
    if (name == "rect") {
      const double x = number_attribute(e, "x", w), y = number_attribute(e, "y", h);
      const double width = number_attribute(e, "width", w);
      const double height = number_attribute(e, "height", h);
      if (!(width > 0) || !(height > 0)) return {};
      const std::string* rx_text = e.attribute("rx");
      const std::string* ry_text = e.attribute("ry");
      std::optional<double> rx = rx_text ? parse_length(*rx_text, w) : std::nullopt;
      std::optional<double> ry = ry_text ? parse_length(*ry_text, h) : std::nullopt;
      if (rx && *rx < 0) rx.reset();
      if (ry && *ry < 0) ry.reset();
      // A missing, unreadable or negative radius takes the value of the other one; if neither is
      // usable, both become 0 and the corners are square.
      if (!rx) rx = ry;
      if (!ry) ry = rx;
      // Each radius is limited to half its own side. A 10 x 4 rectangle with rx = 3 alone gets ry
      // = 3 too, then radii 3 and 2, so its corners are elliptical.
      const double rxv = std::min(rx.value_or(0), width / 2);
      const double ryv = std::min(ry.value_or(0), height / 2);
      if (rxv > 0 && ryv > 0) {
        b.move({x + rxv, y});
        b.line({x + width - rxv, y});
        b.arc(rxv, ryv, 0, false, true, {x + width, y + ryv});
        b.line({x + width, y + height - ryv});
        b.arc(rxv, ryv, 0, false, true, {x + width - rxv, y + height});
        b.line({x + rxv, y + height});
        b.arc(rxv, ryv, 0, false, true, {x, y + height - ryv});
        b.line({x, y + ryv});
        b.arc(rxv, ryv, 0, false, true, {x + rxv, y});
      } else {
        b.move({x, y});
        b.line({x + width, y});
        b.line({x + width, y + height});
        b.line({x, y + height});
      }
      b.close();
    } else if (name == "circle") {
      const double r = number_attribute(e, "r", diagonal());
      if (r > 0) add_ellipse(b, number_attribute(e, "cx", w), number_attribute(e, "cy", h), r, r);
    } else if (name == "ellipse") {
      const double rx = number_attribute(e, "rx", w), ry = number_attribute(e, "ry", h);
      if (rx > 0 && ry > 0) {
        add_ellipse(b, number_attribute(e, "cx", w), number_attribute(e, "cy", h), rx, ry);
      }
    } else if (name == "line") {
      b.move({number_attribute(e, "x1", w), number_attribute(e, "y1", h)});
      b.line({number_attribute(e, "x2", w), number_attribute(e, "y2", h)});
    } else if (const std::string* points = e.attribute("points")) {
      const auto list = parse_points(*points);
      if (list.empty()) return {};
      b.move(list[0]);
      for (std::size_t i = 1; i < list.size(); ++i) b.line(list[i]);
      // Closing joins the last point to the first, so a polygon's stroke has no open ends; a
      // polyline keeps its two.
      if (name == "polygon") b.close();
    }
    return b.path;
  }

  // Not owned: the document must outlive the builder and stay in place while build() appends to
  // it.
  Document& document_;
  // Filled by collect_styles() in document order and read by build() through compute_style().
  std::vector<Rule> rules_;
};

struct ViewBox {
  double x, y, width, height;
};

// A null pointer stands for a missing attribute. The result is empty unless the text is exactly
// four numbers with a positive width and height, so callers can divide by either.
std::optional<ViewBox> parse_view_box(const std::string* text) {
  if (!text) return std::nullopt;
  std::array<double, 4> v{};
  std::size_t pos = 0;
  skip_space(*text, pos);
  for (double& value : v) {
    const auto number = read_number(*text, pos);
    if (!number) return std::nullopt;
    value = *number;
    skip_comma_space(*text, pos);
  }
  if (pos != text->size() || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  return ViewBox{v[0], v[1], v[2], v[3]};
}

// The viewBox -> viewport map for preserveAspectRatio (SVG 1.1 7.8).
Transform view_box_transform(const ViewBox& box, double width, double height,
                             const std::string* aspect) {
  std::string_view align = "xMidYMid";
  bool slice = false;
  if (aspect) {
    const auto parts = split_space(*aspect);
    std::size_t i = 0;
    if (i < parts.size() && parts[i] == "defer") ++i;
    if (i < parts.size()) align = parts[i++];
    if (i < parts.size() && parts[i] == "slice") slice = true;
  }
  double sx = width / box.width, sy = height / box.height;
  if (align == "none") return {sx, 0, 0, sy, -box.x * sx, -box.y * sy};
  // The smaller ratio fits the whole box in, the larger one covers the viewport. A 24 x 12 box in
  // 48 x 48 has ratios 2 and 4: fitted, s = 2 leaves 24 free units of height, so the middle
  // alignment adds 12; with slice, s = 4 makes the free width -48 and shifts by -24, so both sides
  // overhang equally.
  const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
  sx = sy = s;
  double tx = -box.x * s, ty = -box.y * s;
  const double free_x = width - box.width * s, free_y = height - box.height * s;
  // Keywords such as xMidYMax carry the x part at offset 1 and the y part at offset 5. "Min" adds
  // nothing, and a keyword of another length is centred.
  if (align.size() == 8) {
    const std::string_view ax = align.substr(1, 3), ay = align.substr(5, 3);
    if (ax == "Mid") tx += free_x / 2;
    if (ax == "Max") tx += free_x;
    if (ay == "Mid") ty += free_y / 2;
    if (ay == "Max") ty += free_y;
  } else {
    tx += free_x / 2;
    ty += free_y / 2;
  }
  return {s, 0, 0, s, tx, ty};
}

}  // namespace

// Reads the XML, settles the document size, then builds the shapes. On failure the returned
// document is empty and the error text says why; the document is moved into the result as the last
// step, so a half-built one is not returned.
ParseResult parse(std::string_view text) {
  ParseResult result;
  const auto root = read_xml(text, result.error);
  if (!root) return result;
  std::string_view root_name = root->name;
  if (const std::size_t colon = root_name.find(':'); colon != std::string_view::npos) {
    root_name = root_name.substr(colon + 1);
  }
  if (root_name != "svg") {
    result.error = "the root element is not <svg>";
    return result;
  }
  Document document;
  const auto view_box = parse_view_box(root->attribute("viewBox"));
  const std::string* width_text = root->attribute("width");
  const std::string* height_text = root->attribute("height");
  // Percentages of an unknown outer viewport fall back to the viewBox.
  auto absolute = [](const std::string* t) -> std::optional<double> {
    if (!t || trim(*t).ends_with("%")) return std::nullopt;
    return parse_length(*t, 0);
  };
  std::optional<double> width = absolute(width_text), height = absolute(height_text);
  if (view_box) {
    // One given side sets the other by the viewBox proportions: width 48 with a 24 x 12 box gives
    // height 24. With neither given, the box size itself is used, and without a box a missing side
    // becomes 100.
    if (width && !height) height = *width * view_box->height / view_box->width;
    if (height && !width) width = *height * view_box->width / view_box->height;
    if (!width) width = view_box->width;
    if (!height) height = view_box->height;
  }
  document.width = width.value_or(100);
  document.height = height.value_or(100);
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes;
  // infinity needs its own test.
  if (!(document.width > 0) || !(document.height > 0) || !std::isfinite(document.width) ||
      !std::isfinite(document.height)) {
    result.error = "the document has no size";
    return result;
  }
  Transform root_transform;
  if (view_box) {
    root_transform = view_box_transform(*view_box, document.width, document.height,
                                        root->attribute("preserveAspectRatio"));
  }
  TreeBuilder builder(document);
  // Shape coordinates are in viewBox units and root_transform scales them afterwards, so
  // percentages must refer to the box and not to the document size. In a 24-unit box shown at 48,
  // a width of 50% is 12 units.
  builder.viewport_width = view_box ? view_box->width : document.width;
  builder.viewport_height = view_box ? view_box->height : document.height;
  builder.collect_styles(*root, {}, 0);
  builder.build(*root, {}, Style{}, root_transform, true);
  result.document = std::move(document);
  return result;
}

}  // namespace lumarind::svg
