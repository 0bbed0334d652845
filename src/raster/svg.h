// A small SVG reader and coverage renderer, written from SVG 1.1 / SVG 2 and
// XML 1.0. It covers what vector icons use: the XML subset (declaration,
// comments, CDATA, entities), `svg` with viewBox/width/height, `g`, `path` and
// the basic shapes, `style` sheets with simple selectors, the `style` and
// `transform` attributes and the fill and stroke properties. Rendering gives
// anti-aliased coverage only (colours are irrelevant to callers, who tint it).
//
// All geometry is computed in IEEE double with our own trigonometry, so the
// same document gives the same bytes on every platform and compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarind::svg {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Affine map in SVG matrix order: x' = a x + c y + e, y' = b x + d y + f.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const Transform&) const = default;
};
// The map that applies `inner` first, then `outer`.
Transform multiply(const Transform& outer, const Transform& inner);
Point apply(const Transform& t, Point p);

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// Absolute outline: Move and Line take one point, Quad two, Cubic three,
// Close none. Arcs are stored as cubic Béziers. Every subpath starts with Move.
struct Path {
  std::vector<Verb> verbs;
  std::vector<Point> points;
  bool operator==(const Path&) const = default;
};

struct PathParse {
  Path path;
  bool complete = true;  // false: an error stopped parsing; `path` is what came before
};
// SVG path data ("d"), the full grammar of SVG 1.1 / SVG 2 including arcs.
// On an error the path is kept up to the last complete segment, as the
// standard's error handling requires.
PathParse parse_path_data(std::string_view data);

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// How an element is painted: the presentation properties the renderer reads,
// with their initial values.
struct PaintProperties {
  bool fill = true;
  FillRule fill_rule = FillRule::NonZero;
  bool stroke = false;
  double stroke_width = 1;
  LineCap line_cap = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;
  double miter_limit = 4;
};

// One painted element with its computed paint.
struct Shape : PaintProperties {
  Path path;
  Transform transform;  // element user space -> document space
};

// A parsed document. Its space is width x height units; the root viewBox is
// already folded into each shape's transform.
struct Document {
  double width = 0;
  double height = 0;
  std::vector<Shape> shapes;  // painting order
};

struct ParseResult {
  std::optional<Document> document;
  std::string error;  // why there is no document
};
// Parses a whole document. Malformed XML, a root other than `svg` or a
// document without a positive size is a failure; anything else it does not
// understand is skipped as SVG's error handling allows.
ParseResult parse(std::string_view text);

// Coverage image, 0..255, rows top to bottom.
struct AlphaImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> alpha;
};

// Largest image side render() accepts; larger requests give an empty image.
inline constexpr std::size_t max_render_side = 16384;

// Renders `document` on a transparent width x height image, document space
// mapped to pixels by `transform`; anti-aliased, shapes composited in order.
AlphaImage render(const Document& document, const Transform& transform, std::size_t width,
                  std::size_t height);

}  // namespace lumarind::svg
