// Anti-aliased coverage of flattened shapes, and the renderer that composites
// a document's shapes.
#include <algorithm>
#include <cmath>

#include "raster/svg_detail.h"

namespace lumarind::svg {

using namespace detail;

namespace {

// Scanline coverage. Each pixel row is sampled on sub_rows horizontal lines;
// on each line the inside spans are added with exact fractional coverage.

constexpr int sub_rows = 16;
// In pixels. render() divides it by the transform's scale, because flattening happens in the
// shape's own units.
constexpr double tolerance_px = 0.01;
constexpr double coordinate_limit = 16777216;
// Bounds the work one shape can ask for (a hostile document cannot make the
// renderer run out of memory).
constexpr std::size_t max_edges = std::size_t{1} << 22;

// Kept in pixel space. The winding is +1 for an edge that ran down the image as drawn and -1 for
// one that ran up and was swapped.
struct Edge {
  double x0, y0, x1, y1;  // y0 < y1
  double slope;           // dx / dy
  int winding;
};

// Takes one fill or one stroke: add every polygon first, then call coverage(), which sorts the
// edges in place and holds pointers into them.
class Rasterizer {
 public:
  Rasterizer(std::size_t width, std::size_t height) : width_(width), height_(height) {}

  // Starting from the last point adds the closing edge, so open subpaths are filled as if closed.
  void add_polygon(const std::vector<Point>& points, const Transform& t) {
    if (points.size() < 2) return;
    Point previous = apply(t, points.back());
    for (const Point& p : points) {
      const Point q = apply(t, p);
      add_edge(previous, q);
      previous = q;
    }
  }

  // Coverage of the added edges, 0..1 per pixel (row-major), under `rule`.
  std::vector<float> coverage(FillRule rule) {
    std::vector<float> result(width_ * height_, 0.0f);
    if (edges_.empty() || width_ == 0 || height_ == 0) return result;
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    double top = edges_.front().y0, bottom = edges_.front().y1;
    for (const Edge& e : edges_) bottom = std::max(bottom, e.y1);
    // The clamp to zero comes before the cast because a negative double has no valid unsigned
    // value. Edges starting above the image are picked up on row 0.
    const auto first_row = static_cast<std::size_t>(std::max(0.0, std::floor(top)));
    const auto last_row =
        static_cast<std::size_t>(std::clamp(std::ceil(bottom), 0.0, static_cast<double>(height_)));
    // A span that reaches the right border has i1 == width_, so its writes land in spare entries
    // past the last pixel.
    std::vector<double> cells(width_ + 2), steps(width_ + 2);
    std::vector<const Edge*> active;
    std::vector<std::pair<double, int>> crossings;
    std::size_t next_edge = 0;
    for (std::size_t row = first_row; row < last_row; ++row) {
      std::fill(cells.begin(), cells.end(), 0.0);
      std::fill(steps.begin(), steps.end(), 0.0);
      for (int sub = 0; sub < sub_rows; ++sub) {
        // Samples sit mid-way between sub-row borders: row 3, sub 0 gives y = 3.03125.
        const double y = static_cast<double>(row) + (sub + 0.5) / sub_rows;
        while (next_edge < edges_.size() && edges_[next_edge].y0 <= y) {
          active.push_back(&edges_[next_edge++]);
        }
        // An edge counts for y0 <= y < y1, so a vertex lying exactly on a sample line, shared by
        // two edges going the same way, is crossed once, not twice.
        std::erase_if(active, [y](const Edge* e) { return e->y1 <= y; });
        crossings.clear();
        for (const Edge* e : active) {
          if (e->y0 > y) continue;
          crossings.emplace_back(e->x0 + (y - e->y0) * e->slope, e->winding);
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        double span_start = 0;
        for (const auto& [x, w] : crossings) {
          // Each edge changes the winding by one, so its lowest bit is the even-odd parity, for
          // negative values too.
          const bool inside_before = rule == FillRule::NonZero ? winding != 0 : (winding & 1);
          winding += w;
          const bool inside_after = rule == FillRule::NonZero ? winding != 0 : (winding & 1);
          if (!inside_before && inside_after) span_start = x;
          if (inside_before && !inside_after) add_span(span_start, x, cells, steps);
        }
      }
      float* out = &result[row * width_];
      double running = 0;
      for (std::size_t x = 0; x < width_; ++x) {
        running += steps[x];
        // Averages the sample lines: a pixel fully covered on 8 of the 16 gets 0.5.
        const double value = (cells[x] + running) / sub_rows;
        out[x] = static_cast<float>(std::clamp(value, 0.0, 1.0));
      }
    }
    return result;
  }

 private:
  void add_edge(Point a, Point b) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
      return;
    if (a.y == b.y || edges_.size() >= max_edges) return;
    // Far-away coordinates are pulled in so slopes stay finite.
    a = {std::clamp(a.x, -coordinate_limit, coordinate_limit),
         std::clamp(a.y, -coordinate_limit, coordinate_limit)};
    b = {std::clamp(b.x, -coordinate_limit, coordinate_limit),
         std::clamp(b.y, -coordinate_limit, coordinate_limit)};
    // Clamping can bring both ends to the same y, which would make the slope division below divide
    // by zero.
    if (a.y == b.y) return;
    int winding = 1;
    if (a.y > b.y) {
      std::swap(a, b);
      winding = -1;
    }
    // Only edges wholly above or below the image are dropped. Those to the left or right must
    // stay, since they still change the winding of the pixels between them.
    if (b.y <= 0 || a.y >= static_cast<double>(height_)) return;
    edges_.push_back({a.x, a.y, b.x, b.y, (b.x - a.x) / (b.y - a.y), winding});
  }

  // Adds [x0, x1) of one sample line: partial cells directly, whole cells as
  // a running step.
  void add_span(double x0, double x1, std::vector<double>& cells, std::vector<double>& steps) {
    const double w = static_cast<double>(width_);
    x0 = std::clamp(x0, 0.0, w);
    x1 = std::clamp(x1, 0.0, w);
    if (!(x1 > x0)) return;
    const auto i0 = static_cast<std::size_t>(x0);
    const auto i1 = static_cast<std::size_t>(x1);
    if (i0 == i1) {
      cells[i0] += x1 - x0;
      return;
    }
    // For a span from 1.25 to 3.5, cell 1 gets 0.75, the steps switch full coverage on at pixel 2
    // and off at 3, and cell 3 gets 0.5. With adjacent cells the two steps cancel out.
    cells[i0] += static_cast<double>(i0 + 1) - x0;
    steps[i0 + 1] += 1;
    steps[i1] -= 1;
    cells[i1] += x1 - static_cast<double>(i1);
  }

  std::size_t width_, height_;
  std::vector<Edge> edges_;
};

// The longer of the transformed unit x and y vectors: a = 2, d = 3 with no skew gives 3.
double transform_scale(const Transform& t) {
  return std::sqrt(std::max(t.a * t.a + t.b * t.b, t.c * t.c + t.d * t.d));
}

}  // namespace

AlphaImage render(const Document& document, const Transform& transform, std::size_t width,
                  std::size_t height) {
  AlphaImage image;
  if (width == 0 || height == 0 || width > max_render_side || height > max_render_side) {
    return image;
  }
  image.width = width;
  image.height = height;
  std::vector<float> alpha(width * height, 0.0f);
  // Source-over without colour: 0.5 over 0.5 gives 0.75.
  auto composite = [&](const std::vector<float>& coverage) {
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      alpha[i] = coverage[i] + alpha[i] * (1.0f - coverage[i]);
    }
  };
  for (const Shape& shape : document.shapes) {
    const Transform t = multiply(transform, shape.transform);
    const double scale = transform_scale(t);
    // The negated test also skips a NaN scale, and a zero scale would break the division below.
    if (!(scale > 0) || !std::isfinite(scale)) continue;
    const double tolerance = tolerance_px / scale;
    const auto subpaths = flatten(shape.path, tolerance);
    if (shape.fill) {
      Rasterizer fill(width, height);
      std::vector<Point> ring;
      // All subpaths go into one rasterizer, so that the fill rule can cut holes where they
      // overlap.
      for (const Subpath& subpath : subpaths) {
        ring.clear();
        for (const FlatPoint& fp : subpath.points) ring.push_back(fp.p);
        fill.add_polygon(ring, t);
      }
      composite(fill.coverage(shape.fill_rule));
    }
    if (shape.stroke) {
      // Sides of the join and cap discs so their chords stay within tolerance.
      const double radius_px = shape.stroke_width / 2 * scale;
      // A chord of an n-sided disc strays from the circle by about r * pi^2 / (2 * n^2), solved
      // here for n. A 10 pixel radius needs 71 sides. The 1e-9 floor keeps a zero width from
      // dividing by zero.
      const double sides = std::ceil(pi / std::sqrt(2 * tolerance_px / std::max(radius_px, 1e-9)));
      const auto pieces =
          stroke_pieces(subpaths, shape, static_cast<int>(std::clamp(sides, 8.0, 256.0)));
      Rasterizer stroke(width, height);
      for (const Polygon& piece : pieces) stroke.add_polygon(piece.points, t);
      // Pieces overlap at joins and caps, so the stroke needs the non-zero rule whatever the
      // shape's fill_rule; even-odd would punch holes there.
      composite(stroke.coverage(FillRule::NonZero));
    }
  }
  image.alpha.resize(alpha.size());
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    image.alpha[i] =
        static_cast<std::uint8_t>(std::lround(std::clamp(alpha[i], 0.0f, 1.0f) * 255.0f));
  }
  return image;
}

}  // namespace lumarind::svg
