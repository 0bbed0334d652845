#include "raster/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace lumarind {

namespace {

// Float to integer the way a saturating cast does it: NaN gives 0, values past
// the range give its ends. Keeps huge or broken coordinates from being UB.
std::int64_t saturate_i64(float v) {
  if (std::isnan(v)) return 0;
  constexpr float limit = 9.0e18f;
  if (v >= limit) return static_cast<std::int64_t>(limit);
  if (v <= -limit) return -static_cast<std::int64_t>(limit);
  return static_cast<std::int64_t>(v);
}

std::int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Half-open pixel span [lo, hi) from float bounds, clipped to [0, limit).
struct Span {
  std::int64_t lo = 0, hi = 0;
};

Span clip_span(float lo, float hi, std::uint32_t limit) {
  Span span;
  span.lo = std::max<std::int64_t>(0, saturate_i64(std::floor(lo)));
  span.hi = std::min<std::int64_t>(limit, saturate_i64(std::ceil(hi)));
  return span;
}

}  // namespace

Canvas::Canvas() : icon_sources(build_icon_sources()) {}

Colour hsl(float hue, float saturation, float lightness) {
  const float a = saturation * std::min(lightness, 1.0f - lightness);
  auto channel = [&](float n) -> std::uint32_t {
    const float k = std::fmod(n + hue / 30.0f, 12.0f);
    const float f = lightness - a * std::max(-1.0f, std::min({k - 3.0f, 9.0f - k, 1.0f}));
    const float v = std::round(f * 255.0f);
    // Out-of-range inputs must not spill into the neighbouring channel.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint32_t>(v);
  };
  return channel(0.0f) << 16 | channel(8.0f) << 8 | channel(4.0f);
}

void Canvas::resize(std::uint32_t width_px, std::uint32_t height_px, float new_scale) {
  if (width_px != width || height_px != height) {
    const std::size_t length = static_cast<std::size_t>(width_px) * height_px;
    pixels.resize(length, 0u);
    if (pixels.capacity() > length * 3) pixels.shrink_to_fit();
  }
  // A NaN scale never compares equal, so it flushes as any other change.
  if (!(new_scale == scale) || glyph_cache.size() > glyph_cache_limit ||
      ring_sprites.size() > ring_sprite_limit) {
    glyph_cache.clear();
    ring_sprites.clear();
    icon_masks.clear();
  }
  scale = new_scale;
  width = width_px;
  height = height_px;
  std::fill(pixels.begin(), pixels.end(), 0u);
}

void Canvas::rounded_rect(Rect rect, float radius, Colour fill, Colour border, float border_width,
                          float shadow, Colour shadow_colour) {
  const float s = scale;
  const float x = rect.x * s, y = rect.y * s, w = rect.w * s, h = rect.h * s;
  const float t = std::max(shadow * s, 0.0f);
  const float m = 2.0f * t + 1.0f;

  const Span rows = clip_span(y - m, y + h + m, height);
  const Span cols = clip_span(x - m, x + w + m, width);
  if (rows.lo >= rows.hi || cols.lo >= cols.hi) return;

  const float r = std::max(0.0f, std::min(radius * s, std::min(w, h) / 2.0f));
  const float b = fill == border ? 0.0f : border_width * s;
  const float cx = x + w / 2.0f, cy = y + h / 2.0f;
  const float hx = w / 2.0f - r, hy = h / 2.0f - r;
  const float inner = -0.5f - b;
  const Colour solid = fill & 0xFFFFFFu;
  const Colour shade = shadow_colour & 0xFFFFFFu;

  auto qx_of = [&](std::int64_t col) { return std::abs(static_cast<float>(col) + 0.5f - cx) - hx; };
  auto distance = [&](std::int64_t col, float qy) {
    const float qx = qx_of(col);
    return (qx > 0.0f && qy > 0.0f) ? std::sqrt(qx * qx + qy * qy) - r : std::max(qx, qy) - r;
  };
  // What a non-interior pixel at distance d gets: a colour blended with a
  // weight (0: left alone). It depends on d alone, so equal distances, which
  // repeat along the straight sides and down the columns of the shadow, reuse
  // the last result instead of paying for exp again.
  struct Shade {
    float d;  // NaN: nothing remembered yet
    Colour colour;
    std::uint32_t weight;
  };
  constexpr float unset = std::numeric_limits<float>::quiet_NaN();
  auto shade_of = [&](float d) {
    Shade result{d, fill, 0u};
    if (d < 0.5f) {
      if (b > 0.0f) {
        result.colour = mix(fill, border, weight_of(std::clamp(0.5f - b - d, 0.0f, 1.0f)));
      }
      result.weight = weight_of(std::clamp(0.5f - d, 0.0f, 1.0f));
    } else if (t > 0.0f) {
      const float q = d / t;
      result.colour = shade;
      result.weight = weight_of(0.115f * std::exp(-1.15f * (q * q)));
    }
    return result;
  };
  auto shade_edge = [&](std::uint32_t& pixel, float d, Shade& memo) {
    if (!(memo.d == d)) memo = shade_of(d);
    if (memo.weight != 0) pixel = mix(memo.colour, pixel, memo.weight);
  };
  Shade last{unset, 0u, 0u};
  // Per-column memories for the two side scans of the straight rows, whose
  // distances are the same from row to row; only worth filling for a shadow.
  constexpr std::size_t side_slots = 160;
  std::array<Shade, side_slots> left_memo, right_memo;
  const std::size_t used_slots =
      t > 0.0f ? std::min<std::size_t>(side_slots, static_cast<std::size_t>(cols.hi - cols.lo)) : 0;
  for (std::size_t k = 0; k < used_slots; ++k) left_memo[k] = right_memo[k] = Shade{unset, 0u, 0u};
  auto slot = [&](std::array<Shade, side_slots>& memo, std::int64_t k) -> Shade& {
    return static_cast<std::size_t>(k) < used_slots ? memo[static_cast<std::size_t>(k)] : last;
  };

  for (std::int64_t row = rows.lo; row < rows.hi; ++row) {
    const float qy = std::abs(static_cast<float>(row) + 0.5f - cy) - hy;
    std::uint32_t* line = pixels.data() + static_cast<std::size_t>(row) * width;
    if (qy <= 0.0f) {
      // Outside the corner rows d = max(qx, qy) - r, which only grows with the
      // distance from the centre column: the interior pixels form one span, so
      // shade in from both ends and fill what lies between.
      std::int64_t left = cols.lo;
      for (; left < cols.hi; ++left) {
        const float d = distance(left, qy);
        if (d <= inner) break;
        shade_edge(line[left], d, slot(left_memo, left - cols.lo));
      }
      if (left == cols.hi) continue;
      std::int64_t right = cols.hi - 1;
      for (; right > left; --right) {
        const float d = distance(right, qy);
        if (d <= inner) break;
        shade_edge(line[right], d, slot(right_memo, cols.hi - 1 - right));
      }
      std::fill(line + left, line + right + 1, solid);
      continue;
    }
    // A corner row: the columns between the two corners (qx <= 0) all have
    // d = qy - r and get one shade; the corner columns are done one by one.
    auto corner_pixel = [&](std::int64_t col) {
      const float d = distance(col, qy);
      if (d <= inner) {
        line[col] = solid;
      } else {
        shade_edge(line[col], d, last);
      }
    };
    std::int64_t left = cols.lo;
    for (; left < cols.hi && qx_of(left) > 0.0f; ++left) corner_pixel(left);
    std::int64_t right = cols.hi - 1;
    for (; right >= left && qx_of(right) > 0.0f; --right) corner_pixel(right);
    if (left > right) continue;
    const float d = qy - r;
    if (d <= inner) {
      std::fill(line + left, line + right + 1, solid);
      continue;
    }
    Shade& middle = last;
    if (!(middle.d == d)) middle = shade_of(d);
    if (middle.weight == 0) continue;
    for (std::int64_t col = left; col <= right; ++col) {
      line[col] = mix(middle.colour, line[col], middle.weight);
    }
  }
}

void Canvas::circle(float cx, float cy, float r, Colour colour) {
  rounded_rect(Rect{cx - r, cy - r, 2.0f * r, 2.0f * r}, r, colour, colour, 1.0f, 0.0f, 0);
}

void Canvas::glow(float cx, float cy, float radius, Colour colour, float strength) {
  const float c = radius * scale;
  const std::int64_t reach = saturate_i32(std::ceil(1.5f * c));
  if (reach < 0) return;
  const std::int64_t x0 = saturate_i64(cx * scale);
  const std::int64_t y0 = saturate_i64(cy * scale);
  const float c2 = c * c;
  // Only offsets that land inside the buffer can change a pixel.
  const std::int64_t dy_lo = std::max(-reach, -y0);
  const std::int64_t dy_hi = std::min(reach, static_cast<std::int64_t>(height) - 1 - y0);
  const std::int64_t dx_lo = std::max(-reach, -x0);
  const std::int64_t dx_hi = std::min(reach, static_cast<std::int64_t>(width) - 1 - x0);
  for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
    std::uint32_t* line = pixels.data() + static_cast<std::size_t>(y0 + dy) * width;
    for (std::int64_t dx = dx_lo; dx <= dx_hi; ++dx) {
      const float dist2 = static_cast<float>(dx * dx + dy * dy);
      const float a = std::clamp(std::exp(-1.7f * dist2 / c2) * strength, 0.0f, 1.0f);
      std::uint32_t& pixel = line[x0 + dx];
      pixel = mix(colour, pixel, weight_of(a));
    }
  }
}

}  // namespace lumarind
