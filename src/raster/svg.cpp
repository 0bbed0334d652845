#include "raster/svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "utf8/utf8.h"

namespace lumarind::svg {

namespace {

// ---------------------------------------------------------------------------
// Trigonometry. The C library's sin/cos/atan2 differ in the last bit between
// platforms; these use only +, -, *, /, sqrt, fmod and nearbyint, which IEEE
// arithmetic defines exactly.

constexpr double pi = 3.14159265358979323846;
constexpr double half_pi = pi / 2;
constexpr double two_pi = 2 * pi;
// pi/2 split in two parts for an accurate range reduction.
constexpr double half_pi_hi = 1.57079632673412561417e+00;
constexpr double half_pi_lo = 6.07710050650619224932e-11;

struct SinCos {
  double sin = 0, cos = 1;
};

SinCos sin_cos(double x) {
  if (!std::isfinite(x))
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  x = std::fmod(x, two_pi);
  const double q = std::nearbyint(x / half_pi);
  const double r = (x - q * half_pi_hi) - q * half_pi_lo;
  const double r2 = r * r;
  // Taylor series on |r| <= pi/4 (a little more after rounding); 9 terms
  // leave an error far below one ulp.
  double s = 0, c = 0;
  {
    double term = r;
    s = r;
    for (int k = 1; k <= 9; ++k) {
      term = -term * r2 / static_cast<double>((2 * k) * (2 * k + 1));
      s += term;
    }
  }
  {
    double term = 1;
    c = 1;
    for (int k = 1; k <= 9; ++k) {
      term = -term * r2 / static_cast<double>((2 * k - 1) * (2 * k));
      c += term;
    }
  }
  const auto quadrant = static_cast<int>(std::fmod(q, 4.0) + 4) % 4;
  switch (quadrant) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

// atan on |t| <= 1.
double atan_unit(double t) {
  // Two half-angle steps bring |t| below tan(pi/16) ~ 0.2, where the series
  // converges fast.
  t = t / (1 + std::sqrt(1 + t * t));
  t = t / (1 + std::sqrt(1 + t * t));
  const double t2 = t * t;
  double sum = 0;
  for (int k = 24; k >= 0; --k) {
    sum = 1.0 / static_cast<double>(2 * k + 1) - t2 * sum;
  }
  return 4 * t * sum;
}

double atan2_det(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0 && y == 0) return 0;
  if (std::isinf(x) || std::isinf(y)) {
    if (std::isinf(x) && std::isinf(y)) return (y > 0 ? 1 : -1) * (x > 0 ? pi / 4 : 3 * pi / 4);
    if (std::isinf(x)) return x > 0 ? (y >= 0 ? 0.0 : -0.0) : (y >= 0 ? pi : -pi);
    return y > 0 ? half_pi : -half_pi;
  }
  if (std::fabs(y) <= std::fabs(x)) {
    const double a = atan_unit(y / x);
    if (x > 0) return a;
    return y >= 0 ? a + pi : a - pi;
  }
  const double a = atan_unit(x / y);
  return y > 0 ? half_pi - a : -half_pi - a;
}

double radians(double degrees) { return degrees * (pi / 180); }

// ---------------------------------------------------------------------------
// Numbers in the SVG / CSS grammar: sign? (digits ("." digits?)? | "." digits)
// (("e" | "E") sign? digits)?

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Reads a number at text[pos]; on success advances pos.
std::optional<double> read_number(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t mantissa = i;
  bool digits = false;
  while (i < n && is_digit(text[i])) ++i, digits = true;
  if (i < n && text[i] == '.') {
    std::size_t j = i + 1;
    bool fraction = false;
    while (j < n && is_digit(text[j])) ++j, fraction = true;
    if (fraction || digits) {
      i = j;
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && is_digit(text[j])) {
      while (j < n && is_digit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + mantissa, text.data() + i, value);
  if (error == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is no usable number.
    std::size_t e = mantissa;
    while (e < i && text[e] != 'e' && text[e] != 'E') ++e;
    if (e < i && e + 1 < i && text[e + 1] == '-') {
      value = 0;
    } else {
      return std::nullopt;
    }
  } else if (error != std::errc() || end != text.data() + i) {
    return std::nullopt;
  }
  pos = i;
  return negative ? -value : value;
}

void skip_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
}

// comma-wsp: (wsp+ ","? wsp*) | ("," wsp*)
void skip_comma_space(std::string_view text, std::size_t& pos) {
  skip_space(text, pos);
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    skip_space(text, pos);
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A whole string that is exactly one number.
std::optional<double> parse_number(std::string_view text) {
  text = trim(text);
  std::size_t pos = 0;
  const auto value = read_number(text, pos);
  if (!value || pos != text.size()) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------
// Path building.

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
  void arc(double rx, double ry, double rotation_degrees, bool large_arc, bool sweep, Point to) {
    const Point from = current;
    if (from == to) return;  // no arc at all
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
      line(to);
      return;
    }
    const SinCos phi = sin_cos(radians(std::fmod(rotation_degrees, 360.0)));
    const double dx2 = (from.x - to.x) / 2, dy2 = (from.y - to.y) / 2;
    const double x1p = phi.cos * dx2 + phi.sin * dy2;
    const double y1p = -phi.sin * dx2 + phi.cos * dy2;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
      const double root = std::sqrt(lambda);
      rx *= root;
      ry *= root;
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    double coefficient = 0;
    if (denominator > 0 && lambda < 1) {
      // Near lambda = 1 the radicand is rounding noise, which the root would
      // blow up into a visible offset of the centre.
      const double ratio = (rx2 * ry2 - denominator) / denominator;
      coefficient = ratio > 1e-12 ? std::sqrt(ratio) : 0;
      if (large_arc == sweep) coefficient = -coefficient;
    }
    const double cxp = coefficient * rx * y1p / ry;
    const double cyp = -coefficient * ry * x1p / rx;
    const Point centre{phi.cos * cxp - phi.sin * cyp + (from.x + to.x) / 2,
                       phi.sin * cxp + phi.cos * cyp + (from.y + to.y) / 2};
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = atan2_det(uy, ux);
    double delta = atan2_det(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0) delta -= two_pi;
    if (sweep && delta < 0) delta += two_pi;
    if (!std::isfinite(delta) || !std::isfinite(theta1) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y)) {
      line(to);
      return;
    }
    // Quarter turns or less per cubic.
    const int segments =
        std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / half_pi - 1e-9)));
    const double step = delta / segments;
    const SinCos quarter = sin_cos(step / 4);
    const double k = 4.0 / 3.0 * quarter.sin / quarter.cos;  // (4/3) tan(step / 4)
    auto on_ellipse = [&](double cos_t, double sin_t) {
      const double ex = rx * cos_t, ey = ry * sin_t;
      return Point{centre.x + phi.cos * ex - phi.sin * ey, centre.y + phi.sin * ex + phi.cos * ey};
    };
    auto tangent = [&](double cos_t, double sin_t) {
      const double ex = -rx * sin_t, ey = ry * cos_t;
      return Point{phi.cos * ex - phi.sin * ey, phi.sin * ex + phi.cos * ey};
    };
    SinCos a = sin_cos(theta1);
    Point p0 = from;
    for (int i = 1; i <= segments; ++i) {
      const SinCos b = sin_cos(theta1 + step * i);
      const Point p3 = i == segments ? to : on_ellipse(b.cos, b.sin);
      const Point t0 = tangent(a.cos, a.sin), t3 = tangent(b.cos, b.sin);
      cubic({p0.x + k * t0.x, p0.y + k * t0.y}, {p3.x - k * t3.x, p3.y - k * t3.y}, p3);
      p0 = p3;
      a = b;
    }
  }
};

// ---------------------------------------------------------------------------
// Flattening and stroking.

struct Polygon {
  std::vector<Point> points;  // implicitly closed
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double length(Point a) { return std::sqrt(dot(a, a)); }

// Cap on the pieces one curve is cut into, so absurd coordinates stay cheap.
constexpr int max_curve_steps = 256;

int curve_steps(double second_difference, double factor, double tolerance) {
  const double n = std::ceil(std::sqrt(factor * second_difference / tolerance));
  if (!(n >= 1)) return 1;
  return n > max_curve_steps ? max_curve_steps : static_cast<int>(n);
}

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
std::vector<Subpath> flatten(const Path& path, double tolerance) {
  std::vector<Subpath> result;
  std::size_t pi_index = 0;
  Point current;
  // Paths built by hand may be short of points; stop where they run out.
  const std::size_t available = path.points.size();
  auto has = [&](std::size_t count) { return pi_index + count <= available; };
  for (const Verb verb : path.verbs) {
    const std::size_t needed = verb == Verb::Close   ? 0
                               : verb == Verb::Quad  ? 2
                               : verb == Verb::Cubic ? 3
                                                     : 1;
    if (!has(needed)) break;
    switch (verb) {
      case Verb::Move:
        current = path.points[pi_index++];
        result.push_back({});
        result.back().points.push_back({current, true});
        break;
      case Verb::Line: {
        const Point p = path.points[pi_index++];
        if (result.empty()) result.push_back({{{current, true}}, false, false});
        result.back().points.push_back({p, true});
        result.back().drawn = true;
        current = p;
        break;
      }
      case Verb::Quad: {
        const Point c = path.points[pi_index], p = path.points[pi_index + 1];
        pi_index += 2;
        if (result.empty()) result.push_back({{{current, true}}, false, false});
        const Point dd = current - c * 2 + p;
        const int steps = curve_steps(length(dd), 0.25, tolerance);
        for (int i = 1; i < steps; ++i) {
          const double t = static_cast<double>(i) / steps, u = 1 - t;
          result.back().points.push_back(
              {current * (u * u) + c * (2 * u * t) + p * (t * t), false});
        }
        result.back().points.push_back({p, true});
        result.back().drawn = true;
        current = p;
        break;
      }
      case Verb::Cubic: {
        const Point c1 = path.points[pi_index], c2 = path.points[pi_index + 1],
                    p = path.points[pi_index + 2];
        pi_index += 3;
        if (result.empty()) result.push_back({{{current, true}}, false, false});
        const double dd = std::max(length(current - c1 * 2 + c2), length(c1 - c2 * 2 + p));
        const int steps = curve_steps(dd, 0.75, tolerance);
        for (int i = 1; i < steps; ++i) {
          const double t = static_cast<double>(i) / steps, u = 1 - t;
          result.back().points.push_back({current * (u * u * u) + c1 * (3 * u * u * t) +
                                              c2 * (3 * u * t * t) + p * (t * t * t),
                                          false});
        }
        result.back().points.push_back({p, true});
        result.back().drawn = true;
        current = p;
        break;
      }
      case Verb::Close:
        if (!result.empty()) {
          result.back().closed = true;
          result.back().drawn = true;
          current = result.back().points.front().p;
        }
        break;
    }
  }
  return result;
}

double signed_area(const std::vector<Point>& points) {
  double area = 0;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    area += cross(points[j], points[i]);
  }
  return area;
}

// Stroke pieces all share one orientation, so their non-zero union is the
// stroke however they overlap.
struct StrokeBuilder {
  double half = 0;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 4;
  int disc_sides = 8;
  std::vector<Polygon>* out = nullptr;

  void emit(std::vector<Point> points) {
    if (points.size() < 3) return;
    if (signed_area(points) < 0) std::reverse(points.begin(), points.end());
    out->push_back({std::move(points)});
  }

  void disc(Point c) {
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(disc_sides));
    // The polygon's corners sit a little outside the circle so that it has
    // the circle's area: N/2 r'^2 sin(2 pi / N) = pi r^2.
    const double radius =
        half * std::sqrt(two_pi / (disc_sides * sin_cos(two_pi / disc_sides).sin));
    for (int i = 0; i < disc_sides; ++i) {
      const SinCos sc = sin_cos(two_pi * i / disc_sides);
      points.push_back({c.x + radius * sc.cos, c.y + radius * sc.sin});
    }
    emit(std::move(points));
  }

  void segment(Point a, Point b, Point direction) {
    const Point n = Point{-direction.y, direction.x} * half;
    emit({a + n, b + n, b - n, a - n});
  }

  // Square cap beyond `end`, `direction` pointing outwards.
  void square_cap(Point end, Point direction) {
    const Point n = Point{-direction.y, direction.x} * half;
    const Point ahead = direction * half;
    emit({end + n, end + n + ahead, end - n + ahead, end - n});
  }

  void cap_at(Point end, Point outward) {
    if (cap == LineCap::Round) disc(end);
    if (cap == LineCap::Square) square_cap(end, outward);
  }

  void join_at(Point p, Point d0, Point d1, bool corner) {
    const double turn = cross(d0, d1);
    const double along = dot(d0, d1);
    if (turn == 0 && along > 0) return;  // straight on
    if (corner && join == LineJoin::Round) {
      disc(p);
      return;
    }
    const double side = turn > 0 ? -1 : 1;  // the outer side of the turn
    const Point n0 = Point{-d0.y, d0.x} * (side * half);
    const Point n1 = Point{-d1.y, d1.x} * (side * half);
    if (!corner) {
      // Inside a flattened curve the stroke sweeps its normal: fill the gap
      // on the outer side with an arc between the two normals.
      const double angle = atan2_det(std::fabs(turn), along);
      const int steps =
          std::clamp(static_cast<int>(std::ceil(angle / (2 * pi / disc_sides))), 1, disc_sides);
      std::vector<Point> wedge{p, p + n0};
      for (int i = 1; i < steps; ++i) {
        const SinCos sc = sin_cos(-side * angle * i / steps);
        wedge.push_back(p + Point{n0.x * sc.cos - n0.y * sc.sin, n0.x * sc.sin + n0.y * sc.cos});
      }
      wedge.push_back(p + n1);
      emit(std::move(wedge));
      return;
    }
    if (join == LineJoin::Miter) {
      const double cos_normals = along;  // angle between normals = angle between directions
      // miter length / stroke width = 1 / sin(theta / 2) = sqrt(2 / (1 + cos))
      if (1 + cos_normals > 0 && 2 / (1 + cos_normals) <= miter_limit * miter_limit) {
        const Point tip = p + (n0 + n1) * (1 / (1 + cos_normals));
        emit({p, p + n0, tip, p + n1});
        return;
      }
    }
    emit({p, p + n0, p + n1});
  }

  void stroke(const Subpath& subpath) {
    // Drop repeated points; a repeated corner keeps its corner flag.
    std::vector<FlatPoint> pts;
    for (const FlatPoint& fp : subpath.points) {
      if (!pts.empty() && pts.back().p == fp.p) {
        pts.back().corner = pts.back().corner || fp.corner;
        continue;
      }
      pts.push_back(fp);
    }
    if (subpath.closed && pts.size() > 1 && pts.back().p == pts.front().p) pts.pop_back();
    if (pts.size() == 1) {
      // Zero-length subpath: SVG 2 draws its caps as a dot or an axis-aligned square.
      if (!subpath.drawn) return;
      if (cap == LineCap::Round) disc(pts[0].p);
      if (cap == LineCap::Square) {
        const Point p = pts[0].p;
        emit({{p.x - half, p.y - half},
              {p.x + half, p.y - half},
              {p.x + half, p.y + half},
              {p.x - half, p.y + half}});
      }
      return;
    }
    if (pts.empty()) return;
    const std::size_t count = pts.size();
    const std::size_t segments = subpath.closed ? count : count - 1;
    std::vector<Point> directions(segments);
    for (std::size_t i = 0; i < segments; ++i) {
      const Point delta = pts[(i + 1) % count].p - pts[i].p;
      const double len = length(delta);
      directions[i] = len > 0 && std::isfinite(len) ? delta * (1 / len) : Point{1, 0};
      segment(pts[i].p, pts[(i + 1) % count].p, directions[i]);
    }
    for (std::size_t i = 1; i < segments; ++i) {
      join_at(pts[i].p, directions[i - 1], directions[i], pts[i].corner);
    }
    if (subpath.closed) {
      join_at(pts[0].p, directions[segments - 1], directions[0], true);
    } else {
      cap_at(pts[0].p, directions[0] * -1);
      cap_at(pts[count - 1].p, directions[segments - 1]);
    }
  }
};

// ---------------------------------------------------------------------------
// Scanline coverage. Each pixel row is sampled on sub_rows horizontal lines;
// on each line the inside spans are added with exact fractional coverage.

constexpr int sub_rows = 16;
constexpr double tolerance_px = 0.01;
constexpr double coordinate_limit = 16777216;
// Bounds the work one shape can ask for (a hostile document cannot make the
// renderer run out of memory).
constexpr std::size_t max_edges = std::size_t{1} << 22;

struct Edge {
  double x0, y0, x1, y1;  // y0 < y1
  double slope;           // dx / dy
  int winding;
};

class Rasterizer {
 public:
  Rasterizer(std::size_t width, std::size_t height) : width_(width), height_(height) {}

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
    const auto first_row = static_cast<std::size_t>(std::max(0.0, std::floor(top)));
    const auto last_row =
        static_cast<std::size_t>(std::clamp(std::ceil(bottom), 0.0, static_cast<double>(height_)));
    std::vector<double> cells(width_ + 2), steps(width_ + 2);
    std::vector<const Edge*> active;
    std::vector<std::pair<double, int>> crossings;
    std::size_t next_edge = 0;
    for (std::size_t row = first_row; row < last_row; ++row) {
      std::fill(cells.begin(), cells.end(), 0.0);
      std::fill(steps.begin(), steps.end(), 0.0);
      for (int sub = 0; sub < sub_rows; ++sub) {
        const double y = static_cast<double>(row) + (sub + 0.5) / sub_rows;
        while (next_edge < edges_.size() && edges_[next_edge].y0 <= y) {
          active.push_back(&edges_[next_edge++]);
        }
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
    if (a.y == b.y) return;
    int winding = 1;
    if (a.y > b.y) {
      std::swap(a, b);
      winding = -1;
    }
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
    cells[i0] += static_cast<double>(i0 + 1) - x0;
    steps[i0 + 1] += 1;
    steps[i1] -= 1;
    cells[i1] += x1 - static_cast<double>(i1);
  }

  std::size_t width_, height_;
  std::vector<Edge> edges_;
};

double transform_scale(const Transform& t) {
  return std::sqrt(std::max(t.a * t.a + t.b * t.b, t.c * t.c + t.d * t.d));
}

// ---------------------------------------------------------------------------
// XML: the subset SVG documents use. Builds a tree; entities and character
// references are expanded; DOCTYPE and processing instructions are skipped.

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

constexpr int max_depth = 256;

class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : s_(text) {}

  std::optional<XmlElement> document(std::string& error) {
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
  static std::optional<XmlElement> fail(std::string& error, std::string message) {
    error = std::move(message);
    return std::nullopt;
  }
  bool starts(std::string_view prefix) const { return s_.substr(pos_, prefix.size()) == prefix; }
  bool skip_past(std::string_view end) {
    const std::size_t at = s_.find(end, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + end.size();
    return true;
  }
  bool comment() {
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
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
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
  bool error(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Appends the expansion of the reference at pos_ ('&').
  bool reference(std::string& out) {
    const std::size_t end = s_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 12) return error("bad entity reference");
    const std::string_view body = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (body == "lt") return out += '<', true;
    if (body == "gt") return out += '>', true;
    if (body == "amp") return out += '&', true;
    if (body == "quot") return out += '"', true;
    if (body == "apos") return out += '\'', true;
    if (body.size() < 2 || body[0] != '#') return error("unknown entity");
    std::uint32_t code = 0;
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    const auto [p, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || code == 0 ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return error("bad character reference");
    utf8::append(out, static_cast<char32_t>(code));
    return true;
  }

  bool element(XmlElement& out, int depth) {
    if (depth >= max_depth) return error("elements nested too deeply");
    ++pos_;  // '<'
    if (!name(out.name)) return error("bad element name");
    while (true) {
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
          if (!reference(value)) return false;
          continue;
        }
        // Attribute-value normalisation: white space characters become spaces.
        value += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
        ++pos_;
      }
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
          out.text.append(s_.substr(begin, end - begin));
          pos_ = end + 3;
        } else if (starts("<?")) {
          if (!skip_past("?>")) return error("unterminated processing instruction");
        } else if (starts("<!")) {
          return error("unexpected markup declaration");
        } else {
          out.children.emplace_back();
          if (!element(out.children.back(), depth + 1)) return false;
        }
      } else if (c == '&') {
        if (!reference(out.text)) return false;
      } else {
        out.text += c;
        ++pos_;
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::string error_;
};

// ---------------------------------------------------------------------------
// Style: the properties we render, their cascade and inheritance.

constexpr std::string_view svg_namespace = "http://www.w3.org/2000/svg";

struct Style {
  bool fill = true;
  FillRule fill_rule = FillRule::NonZero;
  bool stroke = false;
  double stroke_width = 1;
  LineCap line_cap = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;
  double miter_limit = 4;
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
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(pos, end - pos);
    const std::size_t colon = item.find(':');
    if (colon != std::string_view::npos) {
      Declaration d;
      d.property.assign(trim(item.substr(0, colon)));
      std::string_view value = trim(item.substr(colon + 1));
      const std::size_t bang = value.rfind('!');
      if (bang != std::string_view::npos &&
          equals_ignoring_case(trim(value.substr(bang + 1)), "important")) {
        d.important = true;
        value = trim(value.substr(0, bang));
      }
      d.value.assign(value);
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
  if (text[0] == '*') {
    pos = 1;
  } else if (css_ident_char(text[0])) {
    selector.type = ident();
    selector.specificity += 1;
  }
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
    const std::size_t body_end = depth == 0 ? close - 1 : css.size();
    pos = close;
    if (!prelude.empty() && prelude[0] == '@') continue;  // @media and friends
    const auto declarations =
        parse_declarations(std::string_view(css).substr(open + 1, body_end - open - 1));
    std::size_t start = 0;
    while (start <= prelude.size()) {
      std::size_t comma = prelude.find(',', start);
      if (comma == std::string_view::npos) comma = prelude.size();
      if (auto selector = parse_selector(prelude.substr(start, comma - start))) {
        rules.push_back({std::move(*selector), declarations, rules.size()});
      }
      start = comma + 1;
    }
  }
}

std::vector<std::string_view> split_space(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    skip_space(text, pos);
    const std::size_t begin = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    if (pos > begin) parts.push_back(text.substr(begin, pos - begin));
  }
  return parts;
}

// The local name of an element in the SVG namespace (or in no namespace,
// which stand-alone icon files sometimes omit); empty for foreign elements.
struct Namespaces {
  std::map<std::string, std::string, std::less<>> prefixes;
};

bool matches(const Selector& selector, std::string_view local_name, const XmlElement& element) {
  if (!selector.type.empty() && selector.type != local_name) return false;
  if (!selector.id.empty()) {
    const std::string* id = element.attribute("id");
    if (!id || *id != selector.id) return false;
  }
  if (!selector.classes.empty()) {
    const std::string* cls = element.attribute("class");
    if (!cls) return false;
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
    if (all_hex && (hex.size() == 3 || hex.size() == 4 || hex.size() == 6 || hex.size() == 8)) {
      return true;
    }
    return std::nullopt;
  }
  if (value.find('(') != std::string_view::npos) {
    if (value.find(')') == std::string_view::npos) return std::nullopt;
    return true;
  }
  const bool word = std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (word) return true;
  return std::nullopt;
}

// A length in user units: a number with an optional absolute unit, or a
// percentage of `percent_base`.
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
    factor = 16;
  } else if (unit == "ex") {
    factor = 8;
  } else {
    return std::nullopt;
  }
  const double value = *number * factor;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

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
      if (n == 3) {
        t = multiply(multiply(Transform{1, 0, 0, 1, args[1], args[2]}, t),
                     Transform{1, 0, 0, 1, -args[1], -args[2]});
      }
    } else if ((name == "skewX" || name == "skewY") && n == 1) {
      const SinCos sc = sin_cos(radians(std::fmod(args[0], 360.0)));
      if (sc.cos == 0) return std::nullopt;
      (name == "skewX" ? t.c : t.b) = sc.sin / sc.cos;
    } else {
      return std::nullopt;
    }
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
    if (!v) break;
    values.push_back(*v);
    skip_comma_space(text, pos);
  }
  std::vector<Point> points;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2)
    points.push_back({values[i], values[i + 1]});
  return points;
}

void add_ellipse(PathBuilder& b, double cx, double cy, double rx, double ry) {
  b.move({cx + rx, cy});
  b.arc(rx, ry, 0, false, true, {cx, cy + ry});
  b.arc(rx, ry, 0, false, true, {cx - rx, cy});
  b.arc(rx, ry, 0, false, true, {cx, cy - ry});
  b.arc(rx, ry, 0, false, true, {cx + rx, cy});
  b.close();
}

class TreeBuilder {
 public:
  explicit TreeBuilder(Document& document) : document_(document) {}

  void collect_styles(const XmlElement& element, Namespaces ns, int depth) {
    update_namespaces(element, ns);
    if (local_name(element, ns) == "style") {
      const std::string* type = element.attribute("type");
      if (!type || trim(*type).empty() || equals_ignoring_case(trim(*type), "text/css")) {
        parse_style_sheet(element.text, rules_);
      }
    }
    if (depth >= max_depth) return;
    for (const XmlElement& child : element.children) collect_styles(child, ns, depth + 1);
  }

  void build(const XmlElement& element, Namespaces ns, const Style& parent,
             const Transform& parent_transform, bool root) {
    update_namespaces(element, ns);
    const std::string_view name = local_name(element, ns);
    const bool container = root || name == "g" || name == "a" || name == "svg";
    const bool shape = name == "path" || name == "rect" || name == "circle" || name == "ellipse" ||
                       name == "line" || name == "polyline" || name == "polygon";
    if (!container && !shape) return;  // not rendered (defs, text, style, unknown...)
    const Style style = compute_style(element, name, parent);
    if (!style.display) return;
    Transform transform = parent_transform;
    if (!root) {
      if (const std::string* t = element.attribute("transform")) {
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
    out.fill = style.fill && name != "line";
    out.fill_rule = style.fill_rule;
    out.stroke = style.stroke && style.stroke_width > 0;
    out.stroke_width = style.stroke_width;
    out.line_cap = style.line_cap;
    out.line_join = style.line_join;
    out.miter_limit = style.miter_limit;
    if (out.fill || out.stroke) document_.shapes.push_back(std::move(out));
  }

  double viewport_width = 100, viewport_height = 100;

 private:
  static void update_namespaces(const XmlElement& element, Namespaces& ns) {
    for (const auto& [key, value] : element.attributes) {
      if (key == "xmlns") ns.prefixes[""] = value;
      if (key.starts_with("xmlns:")) ns.prefixes[key.substr(6)] = value;
    }
  }

  static std::string_view local_name(const XmlElement& element, const Namespaces& ns) {
    std::string_view name = element.name;
    std::string_view prefix;
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
      prefix = name.substr(0, colon);
      name = name.substr(colon + 1);
    }
    const auto it = ns.prefixes.find(prefix);
    if (it == ns.prefixes.end()) return prefix.empty() ? name : std::string_view();
    return it->second == svg_namespace ? name : std::string_view();
  }

  double number_attribute(const XmlElement& e, std::string_view key, double base) const {
    const std::string* value = e.attribute(key);
    if (!value) return 0;
    return parse_length(*value, base).value_or(0);
  }

  Path geometry(const XmlElement& e, std::string_view name) const {
    const double w = viewport_width, h = viewport_height;
    const double diagonal = std::sqrt((w * w + h * h) / 2);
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
      if (!rx) rx = ry;
      if (!ry) ry = rx;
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
      const double r = number_attribute(e, "r", diagonal);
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
      if (name == "polygon") b.close();
    }
    return b.path;
  }

  // Applies one declaration; false if the value is not valid for it.
  bool apply_property(Style& style, const Style& parent, std::string_view property,
                      std::string_view value) const {
    value = trim(value);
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
      const auto width = parse_length(
          value,
          std::sqrt((viewport_width * viewport_width + viewport_height * viewport_height) / 2));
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

  // Presentation attributes, then style sheet rules by specificity and order,
  // then the style attribute; !important declarations above all of them.
  Style compute_style(const XmlElement& element, std::string_view name, const Style& parent) const {
    Style style = parent;
    style.display = true;  // not inherited
    struct Candidate {
      int priority;
      std::size_t order;
      const Declaration* declaration;
    };
    std::vector<Declaration> attributes;
    for (const auto& [key, value] : element.attributes) {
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
    for (const Rule& rule : rules_) {
      if (!matches(rule.selector, name, element)) continue;
      for (const Declaration& d : rule.declarations) {
        candidates.push_back({d.important ? 3000000 + rule.selector.specificity
                                          : 1000000 + rule.selector.specificity,
                              rule.order, &d});
      }
    }
    for (std::size_t i = 0; i < inline_style.size(); ++i) {
      const Declaration& d = inline_style[i];
      candidates.push_back({d.important ? 4000000 : 2000000, i, &d});
    }
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
          return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
        });
    for (const Candidate& c : candidates) {
      apply_property(style, parent, c.declaration->property, c.declaration->value);
    }
    return style;
  }

  Document& document_;
  std::vector<Rule> rules_;
};

struct ViewBox {
  double x, y, width, height;
};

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
  const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
  sx = sy = s;
  double tx = -box.x * s, ty = -box.y * s;
  const double free_x = width - box.width * s, free_y = height - box.height * s;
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

Transform multiply(const Transform& m, const Transform& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

Point apply(const Transform& t, Point p) {
  return {t.a * p.x + t.c * p.y + t.e, t.b * p.x + t.d * p.y + t.f};
}

PathParse parse_path_data(std::string_view d) {
  PathBuilder b;
  std::size_t pos = 0;
  char command = 0;
  char previous = 0;   // last command letter executed (for S and T)
  Point last_control;  // reflected by S / T
  skip_space(d, pos);
  auto number = [&](double& out) {
    const auto v = read_number(d, pos);
    if (!v) return false;
    out = *v;
    skip_comma_space(d, pos);
    return true;
  };
  auto flag = [&](bool& out) {
    if (pos >= d.size() || (d[pos] != '0' && d[pos] != '1')) return false;
    out = d[pos++] == '1';
    skip_comma_space(d, pos);
    return true;
  };
  bool first = true;
  while (pos < d.size()) {
    const char c = d[pos];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter) {
      if (std::strchr("MmZzLlHhVvCcSsQqTtAa", c) == nullptr) return {std::move(b.path), false};
      command = c;
      ++pos;
      skip_space(d, pos);
    } else if (command == 0 || command == 'Z' || command == 'z') {
      // Numbers with no command to repeat (a closepath takes none).
      return {std::move(b.path), false};
    }
    if (first && command != 'M' && command != 'm') return {std::move(b.path), false};
    first = false;
    const bool relative = command >= 'a';
    const Point origin = relative ? b.current : Point{};
    const char upper = static_cast<char>(relative ? command - 32 : command);
    bool ok = true;
    switch (upper) {
      case 'Z':
        b.close();
        break;
      case 'M': {
        Point p;
        ok = number(p.x) && number(p.y);
        if (ok) b.move(p + origin);
        command = relative ? 'l' : 'L';  // implicit repeats are lineto
        break;
      }
      case 'L': {
        Point p;
        ok = number(p.x) && number(p.y);
        if (ok) b.line(p + origin);
        break;
      }
      case 'H': {
        double x = 0;
        ok = number(x);
        if (ok) b.line({x + origin.x, b.current.y});
        break;
      }
      case 'V': {
        double y = 0;
        ok = number(y);
        if (ok) b.line({b.current.x, y + origin.y});
        break;
      }
      case 'C': {
        Point c1, c2, p;
        ok = number(c1.x) && number(c1.y) && number(c2.x) && number(c2.y) && number(p.x) &&
             number(p.y);
        if (ok) {
          b.cubic(c1 + origin, c2 + origin, p + origin);
          last_control = c2 + origin;
        }
        break;
      }
      case 'S': {
        Point c2, p;
        ok = number(c2.x) && number(c2.y) && number(p.x) && number(p.y);
        if (ok) {
          const bool smooth = previous == 'C' || previous == 'S';
          const Point c1 = smooth ? b.current * 2 - last_control : b.current;
          b.cubic(c1, c2 + origin, p + origin);
          last_control = c2 + origin;
        }
        break;
      }
      case 'Q': {
        Point c1, p;
        ok = number(c1.x) && number(c1.y) && number(p.x) && number(p.y);
        if (ok) {
          b.quad(c1 + origin, p + origin);
          last_control = c1 + origin;
        }
        break;
      }
      case 'T': {
        Point p;
        ok = number(p.x) && number(p.y);
        if (ok) {
          const bool smooth = previous == 'Q' || previous == 'T';
          const Point c1 = smooth ? b.current * 2 - last_control : b.current;
          b.quad(c1, p + origin);
          last_control = c1;
        }
        break;
      }
      case 'A': {
        double rx = 0, ry = 0, rotation = 0;
        bool large = false, sweep = false;
        Point p;
        ok = number(rx) && number(ry) && number(rotation) && flag(large) && flag(sweep) &&
             number(p.x) && number(p.y);
        if (ok) b.arc(rx, ry, rotation, large, sweep, p + origin);
        break;
      }
      default:
        ok = false;
    }
    if (!ok) return {std::move(b.path), false};
    previous = upper;
  }
  return {std::move(b.path), true};
}

ParseResult parse(std::string_view text) {
  ParseResult result;
  XmlReader reader(text);
  const auto root = reader.document(result.error);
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
    if (width && !height) height = *width * view_box->height / view_box->width;
    if (height && !width) width = *height * view_box->width / view_box->height;
    if (!width) width = view_box->width;
    if (!height) height = view_box->height;
  }
  document.width = width.value_or(100);
  document.height = height.value_or(100);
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
  builder.viewport_width = view_box ? view_box->width : document.width;
  builder.viewport_height = view_box ? view_box->height : document.height;
  builder.collect_styles(*root, {}, 0);
  builder.build(*root, {}, Style{}, root_transform, true);
  result.document = std::move(document);
  return result;
}

AlphaImage render(const Document& document, const Transform& transform, std::size_t width,
                  std::size_t height) {
  AlphaImage image;
  if (width == 0 || height == 0 || width > max_render_side || height > max_render_side) {
    return image;
  }
  image.width = width;
  image.height = height;
  std::vector<float> alpha(width * height, 0.0f);
  auto composite = [&](const std::vector<float>& coverage) {
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      alpha[i] = coverage[i] + alpha[i] * (1.0f - coverage[i]);
    }
  };
  for (const Shape& shape : document.shapes) {
    const Transform t = multiply(transform, shape.transform);
    const double scale = transform_scale(t);
    if (!(scale > 0) || !std::isfinite(scale)) continue;
    const double tolerance = tolerance_px / scale;
    const auto subpaths = flatten(shape.path, tolerance);
    if (shape.fill) {
      Rasterizer fill(width, height);
      std::vector<Point> ring;
      for (const Subpath& subpath : subpaths) {
        ring.clear();
        for (const FlatPoint& fp : subpath.points) ring.push_back(fp.p);
        fill.add_polygon(ring, t);
      }
      composite(fill.coverage(shape.fill_rule));
    }
    if (shape.stroke) {
      StrokeBuilder stroker;
      stroker.half = shape.stroke_width / 2;
      stroker.cap = shape.line_cap;
      stroker.join = shape.line_join;
      stroker.miter_limit = shape.miter_limit;
      // Sides of the join and cap discs so their chords stay within tolerance.
      const double radius_px = stroker.half * scale;
      const double sides = std::ceil(pi / std::sqrt(2 * tolerance_px / std::max(radius_px, 1e-9)));
      stroker.disc_sides = static_cast<int>(std::clamp(sides, 8.0, 256.0));
      std::vector<Polygon> pieces;
      stroker.out = &pieces;
      for (const Subpath& subpath : subpaths) stroker.stroke(subpath);
      Rasterizer stroke(width, height);
      for (const Polygon& piece : pieces) stroke.add_polygon(piece.points, t);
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
