// Flattening paths into polylines and stroking them into polygons.
#include <algorithm>
#include <cmath>

#include "raster/svg_detail.h"

namespace lumarind::svg::detail {

namespace {

// Turns paths into polylines and the polylines into polygons that together cover the stroke.
// Flattening samples each curve finely enough for the tolerance and marks which points are real
// corners and which are only samples. The stroker then emits one quad per segment, plus caps at
// open ends and joins between segments. The pieces overlap freely, so they must be filled as one
// non-zero union. Directions handed between the stroking helpers are unit vectors, and offsets are
// half the stroke width.
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double length(Point a) { return std::sqrt(dot(a, a)); }

// Cap on the pieces one curve is cut into, so absurd coordinates stay cheap.
constexpr int max_curve_steps = 256;

int curve_steps(double second_difference, double factor, double tolerance) {
  const double n = std::ceil(std::sqrt(factor * second_difference / tolerance));
  // Written as a negated test so that NaN also gives one piece, as does a second difference of
  // zero.
  if (!(n >= 1)) return 1;
  // The cap is compared while n is still a double, since an infinite or huge value could not be
  // converted to int.
  return n > max_curve_steps ? max_curve_steps : static_cast<int>(n);
}

}  // namespace

std::vector<Subpath> flatten(const Path& path, double tolerance) {
  std::vector<Subpath> result;
  std::size_t pi_index = 0;
  Point current;
  // Paths built by hand may be short of points; stop where they run out.
  const std::size_t available = path.points.size();
  // Tested before each verb, so the cases below can index the points without checks of their own.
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
        // A move alone leaves drawn false, which is how the stroker tells it from a zero-length
        // line that still gets a dot.
        result.back().points.push_back({current, true});
        break;
      case Verb::Line: {
        const Point p = path.points[pi_index++];
        // Drawing before any move starts a subpath at the current point, so back() below has an
        // element.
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
        // Zero when the control is the midpoint of the ends; such a quad is straight and needs one
        // piece.
        const Point dd = current - c * 2 + p;
        const int steps = curve_steps(length(dd), 0.25, tolerance);
        // Interior samples only: the start is already in the list, and the end is added afterwards
        // unrounded and flagged as a corner.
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
        // The second derivative of a cubic blends these two differences, so the larger one bounds
        // the bend along the whole curve.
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
          // Closing goes back to the subpath's first point, from which later verbs continue.
          current = result.back().points.front().p;
        }
        break;
    }
  }
  return result;
}

namespace {

// Gives twice the area, which is enough for its sign: the square (0,0), (1,0), (1,1), (0,1) sums
// to 2. For an empty list j wraps round, but the loop never runs.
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
    // Pieces with opposite winding would cancel where they overlap and leave holes in the stroke.
    if (signed_area(points) < 0) std::reverse(points.begin(), points.end());
    out->push_back({std::move(points)});
  }

  // Needs at least three sides. With 8 sides the corner radius is about 1.054 times half.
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

  // For a = (0,0), b = (10,0) and half = 1 the corners are (0,1), (10,1), (10,-1), (0,-1). The
  // quad ends flush with both points, so caps and joins are added separately.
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

  // A butt cap adds nothing, because the segment already ends at the point.
  void cap_at(Point end, Point outward) {
    if (cap == LineCap::Round) disc(end);
    if (cap == LineCap::Square) square_cap(end, outward);
  }

  // Fills the outer gap between two segments at p. For unit directions the cross product is the
  // sine of the turn and the dot product its cosine. A full reversal also has turn 0 but a
  // negative along, so it goes on to get its join.
  void join_at(Point p, Point d0, Point d1, bool corner) {
    const double turn = cross(d0, d1);
    const double along = dot(d0, d1);
    if (turn == 0 && along > 0) return;  // straight on
    if (corner && join == LineJoin::Round) {
      disc(p);
      return;
    }
    // Going right and then up the page axes, (1,0) to (0,1), turn is 1 and the outer normals are
    // (0,-half) and (half,0).
    const double side = turn > 0 ? -1 : 1;  // the outer side of the turn
    const Point n0 = Point{-d0.y, d0.x} * (side * half);
    const Point n1 = Point{-d1.y, d1.x} * (side * half);
    // Samples of a curve get this round filling whatever the line join is, since they are not
    // corners of the path.
    if (!corner) {
      // Inside a flattened curve the stroke sweeps its normal: fill the gap
      // on the outer side with an arc between the two normals.
      const double angle = atan2_det(std::fabs(turn), along);
      // The arc uses the angular step of a full disc: with 8 sides a step is 45 degrees, so a 60
      // degree turn takes 2.
      const int steps =
          std::clamp(static_cast<int>(std::ceil(angle / (2 * pi / disc_sides))), 1, disc_sides);
      std::vector<Point> wedge{p, p + n0};
      for (int i = 1; i < steps; ++i) {
        // Minus side turns n0 the same way as the path turns, towards n1.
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
        // For a right angle the factor is 1 and the tip is simply p + n0 + n1.
        const Point tip = p + (n0 + n1) * (1 / (1 + cos_normals));
        emit({p, p + n0, tip, p + n1});
        return;
      }
    }
    // Bevel joins end here, and so do miters beyond the limit.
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
    // A last point on top of the first would make a closing segment of no length. The first point
    // is joined as a corner later, so the flag dropped here is not needed.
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
    // Keeps count - 1 below from wrapping round on an empty list.
    if (pts.empty()) return;
    const std::size_t count = pts.size();
    // A closed subpath has one segment more, from the last point back to the first; the modulo in
    // the loop wraps for it.
    const std::size_t segments = subpath.closed ? count : count - 1;
    std::vector<Point> directions(segments);
    for (std::size_t i = 0; i < segments; ++i) {
      const Point delta = pts[(i + 1) % count].p - pts[i].p;
      const double len = length(delta);
      // Different points can still give a length of zero when the squares underflow, or infinity
      // when they overflow; a fixed unit direction then keeps NaN out of the polygons.
      directions[i] = len > 0 && std::isfinite(len) ? delta * (1 / len) : Point{1, 0};
      segment(pts[i].p, pts[(i + 1) % count].p, directions[i]);
    }
    // Covers each point between two segments. The first point of a closed subpath is left for the
    // step below, as its incoming segment is the last one.
    for (std::size_t i = 1; i < segments; ++i) {
      join_at(pts[i].p, directions[i - 1], directions[i], pts[i].corner);
    }
    if (subpath.closed) {
      join_at(pts[0].p, directions[segments - 1], directions[0], true);
    } else {
      // The first cap faces against the path, so its direction is reversed.
      cap_at(pts[0].p, directions[0] * -1);
      cap_at(pts[count - 1].p, directions[segments - 1]);
    }
  }
};

}  // namespace

// Returns one flat list for all subpaths, with nothing to show which subpath a polygon came from.
std::vector<Polygon> stroke_pieces(const std::vector<Subpath>& subpaths, const Shape& shape,
                                   int disc_sides) {
  std::vector<Polygon> pieces;
  StrokeBuilder stroker;
  stroker.half = shape.stroke_width / 2;
  stroker.cap = shape.line_cap;
  stroker.join = shape.line_join;
  stroker.miter_limit = shape.miter_limit;
  stroker.disc_sides = disc_sides;
  stroker.out = &pieces;
  for (const Subpath& subpath : subpaths) stroker.stroke(subpath);
  return pieces;
}

}  // namespace lumarind::svg::detail
