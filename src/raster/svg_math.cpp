// Trigonometry and affine maps. The C library's sin/cos/atan2 differ in the
// last bit between platforms; these use only +, -, *, /, sqrt, fmod and
// nearbyint, which IEEE arithmetic defines exactly.
#include <cmath>
#include <limits>

#include "raster/svg_detail.h"

namespace lumarind::svg {

namespace detail {

namespace {

// pi/2 split in two parts for an accurate range reduction.
constexpr double half_pi_hi = 1.57079632673412561417e+00;
constexpr double half_pi_lo = 6.07710050650619224932e-11;

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace detail

Transform multiply(const Transform& m, const Transform& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

Point apply(const Transform& t, Point p) {
  return {t.a * p.x + t.c * p.y + t.e, t.b * p.x + t.d * p.y + t.f};
}

}  // namespace lumarind::svg
