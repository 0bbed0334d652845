#include "raster/canvas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "raster/mix4.h"
#include "raster/workers.h"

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

// The pixel span [floor(lo), ceil(hi)), empty when it is not finite or lies
// beyond any buffer.
Span box_span(float lo, float hi) {
  constexpr float far = 1e12f;
  if (!(lo > -far && hi < far)) return {};
  return {static_cast<std::int64_t>(std::floor(lo)), static_cast<std::int64_t>(std::ceil(hi))};
}

Span clip_span(float lo, float hi, std::uint32_t limit) {
  Span span;
  span.lo = std::max<std::int64_t>(0, saturate_i64(std::floor(lo)));
  span.hi = std::min<std::int64_t>(limit, saturate_i64(std::ceil(hi)));
  return span;
}

// A rounded rectangle in device pixels.
struct RoundedShape {
  float x, y, w, h;  // box
  float t, m;        // shadow reach and the margin it may cover
  float r, b;        // corner radius and border width
  float cx, cy, hx, hy;
  float inner;  // distance at and below which a pixel is plain fill
  Colour fill, border, solid, shade;
};

RoundedShape rounded_shape(Rect rect, float s, float radius, Colour fill, Colour border,
                           float border_width, float shadow, Colour shadow_colour) {
  RoundedShape g;
  g.x = rect.x * s;
  g.y = rect.y * s;
  g.w = rect.w * s;
  g.h = rect.h * s;
  g.t = std::max(shadow * s, 0.0f);
  g.m = 2.0f * g.t + 1.0f;
  g.r = std::max(0.0f, std::min(radius * s, std::min(g.w, g.h) / 2.0f));
  g.b = fill == border ? 0.0f : border_width * s;
  g.cx = g.x + g.w / 2.0f;
  g.cy = g.y + g.h / 2.0f;
  g.hx = g.w / 2.0f - g.r;
  g.hy = g.h / 2.0f - g.r;
  g.inner = -0.5f - g.b;
  g.fill = fill;
  g.border = border;
  g.solid = fill & 0xFFFFFFu;
  g.shade = shadow_colour & 0xFFFFFFu;
  return g;
}

// What a non-interior pixel at distance d gets: a colour blended with a weight
// (0: left alone).
struct Shade {
  float d;  // NaN: nothing remembered yet
  Colour colour;
  std::uint32_t weight;
  bool shadow;
};

Shade shade_of(const RoundedShape& g, float d) {
  Shade result{d, g.fill, 0u, false};
  if (d < 0.5f) {
    if (g.b > 0.0f) {
      result.colour = mix(g.fill, g.border, weight_of(std::clamp(0.5f - g.b - d, 0.0f, 1.0f)));
    }
    result.weight = weight_of(std::clamp(0.5f - d, 0.0f, 1.0f));
  } else if (g.t > 0.0f) {
    const float q = d / g.t;
    result.colour = g.shade;
    result.weight = weight_of(0.115f * std::exp(-1.15f * (q * q)));
    result.shadow = true;
  }
  return result;
}

// Walks the pixels of the shape within rows x cols and tells the sink what
// each gets: sink.row(r) before a row, then sink.blend(col, shade) and
// sink.fill(from, to) (plain fill of the columns [from, to)).
template <class Sink>
void trace_rounded_rect(const RoundedShape& g, Span rows, Span cols, Sink& sink) {
  auto qx_of = [&](std::int64_t col) {
    return std::abs(static_cast<float>(col) + 0.5f - g.cx) - g.hx;
  };
  auto distance = [&](std::int64_t col, float qy) {
    const float qx = qx_of(col);
    return (qx > 0.0f && qy > 0.0f) ? std::sqrt(qx * qx + qy * qy) - g.r : std::max(qx, qy) - g.r;
  };
  // A shade depends on d alone, so equal distances, which repeat along the
  // straight sides and down the columns of the shadow, reuse the last result
  // instead of paying for exp again.
  constexpr float unset = std::numeric_limits<float>::quiet_NaN();
  auto shade_edge = [&](std::int64_t col, float d, Shade& memo) {
    if (!(memo.d == d)) memo = shade_of(g, d);
    sink.blend(col, memo);
  };
  Shade last{unset, 0u, 0u, false};
  // Per-column memories for the two side scans of the straight rows, whose
  // distances are the same from row to row; only worth filling for a shadow.
  constexpr std::size_t side_slots = 160;
  std::array<Shade, side_slots> left_memo, right_memo;
  const std::size_t used_slots =
      g.t > 0.0f ? std::min<std::size_t>(side_slots, static_cast<std::size_t>(cols.hi - cols.lo))
                 : 0;
  for (std::size_t k = 0; k < used_slots; ++k) {
    left_memo[k] = right_memo[k] = Shade{unset, 0u, 0u, false};
  }
  auto slot = [&](std::array<Shade, side_slots>& memo, std::int64_t k) -> Shade& {
    return static_cast<std::size_t>(k) < used_slots ? memo[static_cast<std::size_t>(k)] : last;
  };

  for (std::int64_t row = rows.lo; row < rows.hi; ++row) {
    const float qy = std::abs(static_cast<float>(row) + 0.5f - g.cy) - g.hy;
    sink.row(row);
    if (qy <= 0.0f) {
      // Outside the corner rows d = max(qx, qy) - r, which only grows with the
      // distance from the centre column: the interior pixels form one span, so
      // shade in from both ends and fill what lies between.
      std::int64_t left = cols.lo;
      for (; left < cols.hi; ++left) {
        const float d = distance(left, qy);
        if (d <= g.inner) break;
        shade_edge(left, d, slot(left_memo, left - cols.lo));
      }
      if (left == cols.hi) continue;
      std::int64_t right = cols.hi - 1;
      for (; right > left; --right) {
        const float d = distance(right, qy);
        if (d <= g.inner) break;
        shade_edge(right, d, slot(right_memo, cols.hi - 1 - right));
      }
      sink.fill(left, right + 1);
      continue;
    }
    // A corner row: the columns between the two corners (qx <= 0) all have
    // d = qy - r and get one shade; the corner columns are done one by one.
    auto corner_pixel = [&](std::int64_t col) {
      const float d = distance(col, qy);
      if (d <= g.inner) {
        sink.fill(col, col + 1);
      } else {
        shade_edge(col, d, last);
      }
    };
    std::int64_t left = cols.lo;
    for (; left < cols.hi && qx_of(left) > 0.0f; ++left) corner_pixel(left);
    std::int64_t right = cols.hi - 1;
    for (; right >= left && qx_of(right) > 0.0f; --right) corner_pixel(right);
    if (left > right) continue;
    const float d = qy - g.r;
    if (d <= g.inner) {
      sink.fill(left, right + 1);
      continue;
    }
    Shade& middle = last;
    if (!(middle.d == d)) middle = shade_of(g, d);
    if (middle.weight == 0) continue;
    for (std::int64_t col = left; col <= right; ++col) sink.blend(col, middle);
  }
}

// Draws straight into the pixels.
struct PixelSink {
  std::uint32_t* pixels;
  std::size_t width;
  Colour solid;
  std::uint32_t* line = nullptr;

  void row(std::int64_t r) { line = pixels + static_cast<std::size_t>(r) * width; }
  void blend(std::int64_t col, const Shade& shade) {
    if (shade.weight != 0) line[col] = mix(shade.colour, line[col], shade.weight);
  }
  void fill(std::int64_t from, std::int64_t to) { std::fill(line + from, line + to, solid); }
};

// Writes down what each pixel gets instead.
struct OpSink {
  ShapeOps& ops;
  bool overflow = false;
  std::uint16_t* line = nullptr;  // the row's first op

  void row(std::int64_t r) { line = ops.ops.data() + (r - ops.row0) * ops.cols; }
  void blend(std::int64_t col, const Shade& shade) {
    if (shade.weight == 0) return;
    col -= ops.col0;
    if (shade.shadow) {
      line[col] = static_cast<std::uint16_t>(shade.weight);  // at most 29
      return;
    }
    const std::pair<Colour, std::uint32_t> edge{shade.colour, shade.weight};
    if (ops.edges.empty() || ops.edges.back() != edge) ops.edges.push_back(edge);
    const std::size_t index = ops.edges.size() - 1;
    if (index >= shape_op_edge - 1) {
      overflow = true;
      return;
    }
    line[col] = static_cast<std::uint16_t>(shape_op_edge | index);
  }
  void fill(std::int64_t from, std::int64_t to) {
    std::fill(line + (from - ops.col0), line + (to - ops.col0), shape_op_fill);
  }
};

ShapeKey shape_key(const RoundedShape& g) {
  ShapeKey key;
  key.bits = {std::bit_cast<std::uint32_t>(g.x),
              std::bit_cast<std::uint32_t>(g.y),
              std::bit_cast<std::uint32_t>(g.w),
              std::bit_cast<std::uint32_t>(g.h),
              std::bit_cast<std::uint32_t>(g.r),
              std::bit_cast<std::uint32_t>(g.b),
              std::bit_cast<std::uint32_t>(g.t),
              g.fill,
              g.border,
              g.shade};
  return key;
}

// The shape's operations over its whole box, built on first use; none when
// the box is too large to keep (it is then drawn directly).
const ShapeOps* cached_shape_ops(ShapeCache& cache, const RoundedShape& g) {
  const ShapeKey key = shape_key(g);
  if (const auto found = cache.find(key); found != cache.end()) return &found->second;
  // The whole box, also where it lies off the buffer: a replay clips.
  const Span rows = box_span(g.y - g.m, g.y + g.h + g.m);
  const Span cols = box_span(g.x - g.m, g.x + g.w + g.m);
  const std::int64_t n_rows = rows.hi - rows.lo, n_cols = cols.hi - cols.lo;
  if (n_rows <= 0 || n_cols <= 0 ||
      static_cast<std::uint64_t>(n_rows) * static_cast<std::uint64_t>(n_cols) >
          cached_shape_max_pixels) {
    return nullptr;
  }
  ShapeOps ops;
  ops.row0 = rows.lo;
  ops.col0 = cols.lo;
  ops.rows = n_rows;
  ops.cols = n_cols;
  ops.ops.assign(static_cast<std::size_t>(n_rows * n_cols), 0);
  OpSink sink{ops};
  trace_rounded_rect(g, rows, cols, sink);
  if (sink.overflow) return nullptr;
  return &cache.emplace(key, std::move(ops)).first->second;
}

// Replays a shape's operations on the part rows x cols of its box.
void replay_shape(std::uint32_t* pixels, std::size_t width, const ShapeOps& ops, Span rows,
                  Span cols, const RoundedShape& g) {
  const auto apply = [&](std::uint32_t& pixel, std::uint16_t op) {
    if (op == shape_op_fill) {
      pixel = g.solid;
    } else if (op & shape_op_edge) {
      const auto& [colour, weight] = ops.edges[op & ~shape_op_edge];
      pixel = mix(colour, pixel, weight);
    } else if (op != 0) {
      pixel = mix(g.shade, pixel, op);
    }
  };
  for (std::int64_t r = rows.lo; r < rows.hi; ++r) {
    // Both from the first column drawn.
    std::uint32_t* line = pixels + static_cast<std::size_t>(r) * width + cols.lo;
    const std::uint16_t* op = ops.ops.data() + (r - ops.row0) * ops.cols + (cols.lo - ops.col0);
    const std::int64_t count = cols.hi - cols.lo;
    std::int64_t c = 0;
#if LUMARIND_SIMD_SSE2
    const __m128i shade = _mm_set1_epi32(static_cast<int>(g.shade));
    const __m128i solid = _mm_set1_epi32(static_cast<int>(g.solid));
    for (; c + 4 <= count; c += 4) {
      const __m128i codes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(op + c));
      auto* p = reinterpret_cast<__m128i*>(line + c);
      const int high_bits = _mm_movemask_epi8(codes) & 0xAA;
      if (high_bits == 0) {  // shadow or nothing
        _mm_storeu_si128(p, simd::blend4(shade, _mm_loadu_si128(p),
                                         _mm_unpacklo_epi16(codes, _mm_setzero_si128())));
      } else if ((_mm_movemask_epi8(_mm_cmpeq_epi16(codes, _mm_set1_epi16(-1))) & 0xFF) == 0xFF) {
        _mm_storeu_si128(p, solid);
      } else {
        for (std::int64_t k = c; k < c + 4; ++k) apply(line[k], op[k]);
      }
    }
#endif
    for (; c < count; ++c) apply(line[c], op[c]);
  }
}

float glow_fraction(std::int64_t dx, std::int64_t dy, float c2, float strength) {
  const float dist2 = static_cast<float>(dx * dx + dy * dy);
  return std::clamp(std::exp(-1.7f * dist2 / c2) * strength, 0.0f, 1.0f);
}

std::uint32_t glow_weight(std::int64_t dx, std::int64_t dy, float c2, float strength) {
  return weight_of(glow_fraction(dx, dy, c2, strength));
}

// The weights of a glow of radius c (device pixels), built on first use; none
// when the square is too large to keep.
const GlowMask* cached_glow_mask(GlowMasks& cache, float c, std::int64_t reach, float strength) {
  const std::int64_t side = 2 * reach + 1;
  if (static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side) >
      cached_shape_max_pixels) {
    return nullptr;
  }
  const GlowMaskKey key{std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(strength)};
  if (const auto found = cache.find(key); found != cache.end()) return &found->second;
  GlowMask mask;
  mask.reach = reach;
  mask.weights.resize(static_cast<std::size_t>(side * side));
  const float c2 = c * c;
  // The weight depends on the squared distance alone: one quadrant is worked
  // out and mirrored into the other three.
  for (std::int64_t dy = 0; dy <= reach; ++dy) {
    for (std::int64_t dx = 0; dx <= reach; ++dx) {
      const auto w = static_cast<std::uint16_t>(glow_weight(dx, dy, c2, strength));
      for (const std::int64_t y : {reach - dy, reach + dy}) {
        mask.weights[static_cast<std::size_t>(y * side + reach - dx)] = w;
        mask.weights[static_cast<std::size_t>(y * side + reach + dx)] = w;
      }
    }
  }
  return &cache.emplace(key, std::move(mask)).first->second;
}

// Blends colour over the first count pixels of line with the weights at the
// same offsets.
void mix_row(std::uint32_t* line, const std::uint16_t* weights, Colour colour, std::size_t count) {
  std::size_t x = 0;
#if LUMARIND_SIMD_SSE2
  const __m128i src = _mm_set1_epi32(static_cast<int>(colour));
  for (; x + 4 <= count; x += 4) {
    auto* p = reinterpret_cast<__m128i*>(line + x);
    _mm_storeu_si128(p, simd::mix4(src, _mm_loadu_si128(p), simd::load_weights4(weights + x)));
  }
#endif
  for (; x < count; ++x) line[x] = mix(colour, line[x], weights[x]);
}

}  // namespace

Canvas::Canvas() : icon_sources(build_icon_sources()) {}
Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

Workers& Canvas::pixel_workers() {
  if (!workers) workers = std::make_unique<Workers>(default_helper_count());
  return *workers;
}

Colour hsl(float hue, float saturation, float lightness) {
  return hsl_chroma(hue, saturation * std::min(lightness, 1.0f - lightness), lightness);
}

Colour hsl_chroma(float hue, float a, float lightness) {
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
  // Glow and shape caches keep device-pixel geometry, so a new scale makes
  // every entry useless.
  if (!(new_scale == scale) || glow_masks.size() > glow_mask_limit) glow_masks.clear();
  if (!(new_scale == scale) || shapes.size() > shape_cache_limit) shapes.clear();
  scale = new_scale;
  width = width_px;
  height = height_px;
  // A large buffer is cleared in parts side by side: at a high scale it is
  // many megabytes, and a frame is drawn into it right after.
  const std::size_t parts = pixels.size() / parallel_clear_pixels;
  if (parts < 2) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    return;
  }
  const std::size_t part = (pixels.size() + parts - 1) / parts;
  pixel_workers().run(parts, [this, part](std::size_t i) {
    const std::size_t begin = i * part;
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(begin),
                std::min(part, pixels.size() - begin), 0u);
  });
}

void Canvas::rounded_rect(Rect rect, float radius, Colour fill, Colour border, float border_width,
                          float shadow, Colour shadow_colour) {
  const RoundedShape shape =
      rounded_shape(rect, scale, radius, fill, border, border_width, shadow, shadow_colour);
  const Span rows = clip_span(shape.y - shape.m, shape.y + shape.h + shape.m, height);
  const Span cols = clip_span(shape.x - shape.m, shape.x + shape.w + shape.m, width);
  if (rows.lo >= rows.hi || cols.lo >= cols.hi) return;

  // A shadow costs an exponential per pixel of its band and is the same from
  // frame to frame, so shapes with one are worked out once and replayed.
  if (shape.t > 0.0f) {
    if (const ShapeOps* ops = cached_shape_ops(shapes, shape)) {
      replay_shape(pixels.data(), width, *ops, rows, cols, shape);
      return;
    }
  }
  PixelSink sink{pixels.data(), width, shape.solid};
  trace_rounded_rect(shape, rows, cols, sink);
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
  if (dy_lo > dy_hi || dx_lo > dx_hi) return;

  if (const GlowMask* mask = cached_glow_mask(glow_masks, c, reach, strength)) {
    const std::int64_t side = 2 * reach + 1;
    const auto count = static_cast<std::size_t>(dx_hi - dx_lo + 1);
    for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
      std::uint32_t* line = pixels.data() + static_cast<std::size_t>(y0 + dy) * width +
                            static_cast<std::size_t>(x0 + dx_lo);
      const std::uint16_t* weights =
          mask->weights.data() + static_cast<std::size_t>((dy + reach) * side + reach + dx_lo);
      mix_row(line, weights, colour, count);
    }
    return;
  }
  for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
    std::uint32_t* line = pixels.data() + static_cast<std::size_t>(y0 + dy) * width;
    for (std::int64_t dx = dx_lo; dx <= dx_hi; ++dx) {
      std::uint32_t& pixel = line[x0 + dx];
      pixel = mix(colour, pixel, glow_weight(dx, dy, c2, strength));
    }
  }
}

}  // namespace lumarind
