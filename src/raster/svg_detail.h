// What the pieces of the SVG renderer share: deterministic trigonometry, the
// number grammar, path building, flattening and stroking, the XML tree and the
// style cascade. Internal to the renderer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "raster/svg.h"

namespace lumarind::svg {

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }

namespace detail {

// --- Trigonometry, the same bits on every platform (svg_math.cpp)

constexpr double pi = 3.14159265358979323846;
constexpr double half_pi = pi / 2;
constexpr double two_pi = 2 * pi;

struct SinCos {
  double sin = 0, cos = 1;
};
SinCos sin_cos(double x);
double atan2_det(double y, double x);
inline double radians(double degrees) { return degrees * (pi / 180); }

// --- Numbers and words (svg_numbers.cpp)
// Numbers: sign? (digits ("." digits?)? | "." digits) (("e" | "E") sign? digits)?

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// Reads a number at text[pos]; on success advances pos.
std::optional<double> read_number(std::string_view text, std::size_t& pos);
void skip_space(std::string_view text, std::size_t& pos);
// comma-wsp: (wsp+ ","? wsp*) | ("," wsp*)
void skip_comma_space(std::string_view text, std::size_t& pos);
std::string_view trim(std::string_view s);
bool equals_ignoring_case(std::string_view a, std::string_view b);
// A whole string that is exactly one number.
std::optional<double> parse_number(std::string_view text);
// The words of a white-space separated list.
std::vector<std::string_view> split_space(std::string_view text);

// --- Path building (svg_path.cpp)

struct PathBuilder {
  Path path;
  Point current;
  Point start;
  bool open = false;  // a Move began the current subpath

  void move(Point p) {
    path.verbs.push_back(Verb::Move);
    path.points.push_back(p);
    current = start = p;
    open = true;
  }
  // Drawing after a Close continues from the subpath's start.
  void ensure_open() {
    if (!open) move(current);
  }
  void line(Point p) {
    ensure_open();
    path.verbs.push_back(Verb::Line);
    path.points.push_back(p);
    current = p;
  }
  void quad(Point c, Point p) {
    ensure_open();
    path.verbs.push_back(Verb::Quad);
    path.points.push_back(c);
    path.points.push_back(p);
    current = p;
  }
  void cubic(Point c1, Point c2, Point p) {
    ensure_open();
    path.verbs.push_back(Verb::Cubic);
    path.points.push_back(c1);
    path.points.push_back(c2);
    path.points.push_back(p);
    current = p;
  }
  void close() {
    if (!open) return;
    path.verbs.push_back(Verb::Close);
    current = start;
    open = false;
  }

  // Elliptical arc from the current point (SVG 1.1 appendix F.6).
  void arc(double rx, double ry, double rotation_degrees, bool large_arc, bool sweep, Point to);
};

// --- Flattening and stroking (svg_stroke.cpp)

struct Polygon {
  std::vector<Point> points;  // implicitly closed
};

struct FlatPoint {
  Point p;
  bool corner = true;  // a vertex of the path, not one added by flattening
};

struct Subpath {
  std::vector<FlatPoint> points;
  bool closed = false;
  bool drawn = false;  // had a drawing command (zero-length subpaths get caps)
};

// Polylines of a path, curves cut so no chord strays more than `tolerance`
// from the curve (Wang's bound).
std::vector<Subpath> flatten(const Path& path, double tolerance);

// The stroke of a shape's flattened subpaths, as polygons of one orientation
// whose non-zero union is the stroke; round joins and caps get `disc_sides`.
std::vector<Polygon> stroke_pieces(const std::vector<Subpath>& subpaths, const Shape& shape,
                                   int disc_sides);

// --- XML (svg_xml.cpp)

constexpr int max_depth = 256;

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;
  std::string text;  // character data of this element (for <style>)

  const std::string* attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return &v;
    }
    return nullptr;
  }
};

// The root element of a whole document; none (and why in `error`) for
// malformed XML.
std::optional<XmlElement> read_xml(std::string_view text, std::string& error);

// --- Style (svg_style.cpp)

// The computed style: the paint, and whether the element shows at all.
struct Style : PaintProperties {
  bool display = true;
  bool visible = true;
};

struct Declaration {
  std::string property;
  std::string value;
  bool important = false;
};

struct Selector {
  std::string type;  // empty: any
  std::string id;
  std::vector<std::string> classes;
  int specificity = 0;  // ids * 10000 + classes * 100 + types
};

struct Rule {
  Selector selector;
  std::vector<Declaration> declarations;
  std::size_t order = 0;
};

// Appends the rules of a style sheet, in order.
void parse_style_sheet(std::string_view raw, std::vector<Rule>& rules);

// A length in user units: a number with an optional absolute unit, or a
// percentage of `percent_base`.
std::optional<double> parse_length(std::string_view text, double percent_base);

// An element's style: presentation attributes, then style sheet rules by
// specificity and order, then the style attribute; !important declarations
// above all of them. `diagonal` is the base of stroke-width percentages.
Style compute_style(const XmlElement& element, std::string_view name, const Style& parent,
                    const std::vector<Rule>& rules, double diagonal);

}  // namespace detail
}  // namespace lumarind::svg
