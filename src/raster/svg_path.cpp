// Path building and the path data grammar.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/svg_detail.h"

namespace lumarind::svg {

using namespace detail;

// Turns path data text into drawing calls on a path builder, and elliptical arcs into cubic
// curves. The parser keeps one command letter and repeats it while numbers follow, adding the
// current point to relative coordinates before each call. The arc code goes from end points and
// radii to a centre and a sweep angle, then cuts that sweep into pieces. Both work from the
// builder's current point, so the order of calls matters. On bad input the parser returns the path
// built so far together with false.
void PathBuilder::arc(double rx, double ry, double rotation_degrees, bool large_arc, bool sweep,
                      Point to) {
  const Point from = current;
  if (from == to) return;  // no arc at all
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    line(to);
    return;
  }
  // Whole turns are dropped first, so a huge rotation loses no more precision in the conversion to
  // radians.
  const SinCos phi = sin_cos(radians(std::fmod(rotation_degrees, 360.0)));
  const double dx2 = (from.x - to.x) / 2, dy2 = (from.y - to.y) / 2;
  // Half the chord, turned into the ellipse's own axes; the chord's midpoint is the origin there.
  const double x1p = phi.cos * dx2 + phi.sin * dy2;
  const double y1p = -phi.sin * dx2 + phi.cos * dy2;
  // Above 1 the ellipse is too small to reach both ends. From (0,0) to (10,0) with radii 1, lambda
  // is 25, so both radii grow by 5 and just span the chord.
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    const double root = std::sqrt(lambda);
    rx *= root;
    ry *= root;
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
  double coefficient = 0;
  // Scaled radii keep their old lambda above 1, so they skip this and the centre stays on the
  // chord's midpoint.
  if (denominator > 0 && lambda < 1) {
    // Near lambda = 1 the radicand is rounding noise, which the root would
    // blow up into a visible offset of the centre.
    const double ratio = (rx2 * ry2 - denominator) / denominator;
    coefficient = ratio > 1e-12 ? std::sqrt(ratio) : 0;
    // Two ellipses pass through both ends, and the flags choose between them. With radii 10 and a
    // chord from (0,0) to (10,0), ratio is 3 and the centre is (5, 8.66) when the flags differ,
    // (5, -8.66) when they agree.
    if (large_arc == sweep) coefficient = -coefficient;
  }
  const double cxp = coefficient * rx * y1p / ry;
  const double cyp = -coefficient * ry * x1p / rx;
  const Point centre{phi.cos * cxp - phi.sin * cyp + (from.x + to.x) / 2,
                     phi.sin * cxp + phi.cos * cyp + (from.y + to.y) / 2};
  // Both ends as seen from the centre, divided by the radii so that the ellipse becomes a unit
  // circle and angles can be measured on it.
  const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const double theta1 = atan2_det(uy, ux);
  double delta = atan2_det(ux * vy - uy * vx, ux * vx + uy * vy);
  // The sign of delta must agree with sweep, so an angle that runs the wrong way is replaced by
  // the rest of the full turn.
  if (!sweep && delta > 0) delta -= two_pi;
  if (sweep && delta < 0) delta += two_pi;
  // Must come before the segment count, because converting a non-finite double to int is
  // undefined.
  if (!std::isfinite(delta) || !std::isfinite(theta1) || !std::isfinite(centre.x) ||
      !std::isfinite(centre.y)) {
    line(to);
    return;
  }
  // Quarter turns or less per cubic.
  const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / half_pi - 1e-9)));
  const double step = delta / segments;
  const SinCos quarter = sin_cos(step / 4);
  // The handle length for a cubic that follows step radians of arc, about 0.5523 for a quarter
  // turn. A negative step makes k negative, which turns the tangents round for the other
  // direction.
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
    // The last piece ends on the requested point itself, so rounding in the centre or angles
    // leaves no gap before the next command.
    const Point p3 = i == segments ? to : on_ellipse(b.cos, b.sin);
    const Point t0 = tangent(a.cos, a.sin), t3 = tangent(b.cos, b.sin);
    cubic({p0.x + k * t0.x, p0.y + k * t0.y}, {p3.x - k * t3.x, p3.y - k * t3.y}, p3);
    p0 = p3;
    a = b;
  }
}

PathParse parse_path_data(std::string_view d) {
  PathBuilder b;
  std::size_t pos = 0;
  char command = 0;
  char previous = 0;   // last command letter executed (for S and T)
  Point last_control;  // reflected by S / T
  skip_space(d, pos);
  // Separators after a number are optional, since reading stops where the number must end: "1.5.5"
  // gives 1.5 and 0.5, and "10-5" gives 10 and -5.
  auto number = [&](double& out) {
    const auto v = read_number(d, pos);
    if (!v) return false;
    out = *v;
    skip_comma_space(d, pos);
    return true;
  };
  // A flag is one character, so flags may touch what follows: "0110" is flag 0, flag 1, then the
  // number 10.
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
    // Fixed before any drawing call, so all points of one relative command are measured from where
    // that command began.
    const Point origin = relative ? b.current : Point{};
    const char upper = static_cast<char>(relative ? command - 32 : command);
    bool ok = true;
    switch (upper) {
      case 'Z':
        b.close();
        break;
      // A repeat after this runs as a lineto, while previous still records 'M' for this pass.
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
        // The y comes from the current point and not from origin, which is zero for an absolute
        // command.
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
          // Only a cubic just before leaves a control point worth reflecting; after other commands
          // the first control is the current point.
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
          // With control (5,10) and current point (10,0), the reflected control is (15,-10).
          const Point c1 = smooth ? b.current * 2 - last_control : b.current;
          b.quad(c1, p + origin);
          // The derived control is stored as well, so a run of T commands keeps reflecting from
          // curve to curve.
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

}  // namespace lumarind::svg
