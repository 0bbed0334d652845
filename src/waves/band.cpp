#include "waves/band.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/mix4.h"
#include "waves/blend.h"

#if LUMARIND_SIMD_SSE2 && (defined(__GNUC__) || defined(__clang__))
#define LUMARIND_SIMD_AVX2 1
#include <immintrin.h>
#else
#define LUMARIND_SIMD_AVX2 0
#endif

namespace lumarind::waves_detail {
namespace {

constexpr float glow_min_alpha = 0.14f;

#if LUMARIND_SIMD_SSE2
// The glow is the first to read most of its rows, each on a page of its own:
// it asks for the rows this far ahead early, so that their misses overlap.
constexpr std::int64_t glow_ahead = 16;

void prefetch_ahead(const std::uint32_t* first, std::size_t count, std::size_t stride) {
  const std::uint32_t* later = first + static_cast<std::size_t>(glow_ahead) * stride;
  _mm_prefetch(reinterpret_cast<const char*>(later), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(later + count - 1), _MM_HINT_T0);
}
#endif

// The vector paths compare rows as 32-bit integers and convert them to float
// exactly; taller canvases take the plain per-pixel path.
constexpr std::int64_t vector_row_limit = std::int64_t{1} << 24;

struct GlowColumn {
  float m = 0;       // centre row of the glow
  float sigma2 = 1;  // squared width
  float peak = 0;    // 0.074 x alpha
  std::int64_t r_begin = 0, r_end = 0;
};

float centre(const BandFrame& f, const WaveProfile& p) {
  return (p.p0 + p.p2 * f.sway_sin + p.p3 * f.sway_cos) * f.rows + static_cast<float>(f.top);
}

std::uint32_t* pixel_at(const BandFrame& f, std::int64_t row, std::size_t column) {
  return f.pixels + static_cast<std::size_t>(row) * f.width + column;
}

GlowColumn glow_column(const BandFrame& f, std::size_t c) {
  GlowColumn g;
  const float a = f.palette[c].alpha;
  if (!(a > glow_min_alpha)) return g;  // an empty row range
  const LineSet& set = f.lines[0];
  const WaveProfile& p = f.profiles[0][c];
  const float yc = centre(f, p);
  const float spread = p.p1 * f.rows;
  const float ripple = p.p4 * f.rows;
  const float y_first = yc + ripple * set.line[0].wobble;
  const float y_last = yc + spread + ripple * set.line[set.count - 1].wobble;
  g.m = (y_first + y_last) / 2.0f;
  const float sigma = 0.66f * std::fabs(y_first - y_last) + f.glow_extra;
  g.sigma2 = sigma * sigma;
  g.peak = 0.074f * a;
  g.r_begin = std::max(f.top, trunc_index(g.m - 1.8f * sigma));
  g.r_end = std::min(f.height, ceil_index(g.m + 1.8f * sigma));
  return g;
}

void glow_pixels(const BandFrame& f, const GlowColumn& g, std::size_t c) {
  const Colour colour = f.palette[c].colour;
  for (std::int64_t r = g.r_begin; r < g.r_end; ++r) {
    const float dr = static_cast<float>(r) - g.m;
    const float q = dr * dr / g.sigma2 + 1.0f;
    blend(*pixel_at(f, r, c), colour, std::min(1.0f, g.peak / (q * q)));
  }
}

// One line across one column, rows from the top of its span down.
void line_pixels(const BandFrame& f, std::size_t c, float y, float d, float strength,
                 Colour colour) {
  const float y0 = y - d;
  const float y1 = y + d;
  // The bands never reach above the background; the clamp only keeps a tiny
  // background at a large scale from writing into the chrome.
  std::int64_t r = std::max(f.top, trunc_index(y0));
  for (; r < f.height && y1 > static_cast<float>(r); ++r) {
    const float rf = static_cast<float>(r);
    blend(*pixel_at(f, r, c), colour, strength * (std::min(y1, rf + 1.0f) - std::max(y0, rf)));
  }
}

// A block's columns, gathered so that vector loops read them in order.
struct BlockColumns {
  float y_centre[band_block + 1], spread[band_block + 1], ripple[band_block + 1];
  float alpha[band_block];
  Colour colour[band_block];
};

#if LUMARIND_SIMD_SSE2
// Four neighbouring columns at a time. Each lane computes exactly what the
// per-pixel path computes, with the same float operations in the same order
// (min and max take their operands in the order that matches std::min and
// std::max, NaN included). Rows that lie outside a lane's own span, but
// inside the span of a neighbour, get a coverage of at most 0 and so weight
// 0, which leaves the pixel as it is.
constexpr std::size_t lanes = 4;

// The blend rule on background pixels, whose top byte is always 0 (colours
// are 0x00RRGGBB, the canvas is cleared to 0, and blending 0 over 0 keeps
// it). Per channel s·w + d·(256 − w) + 128 = (s − d)·w + (256·d + 128), which
// never leaves 16 bits, so wrapping 16-bit arithmetic gives exactly mix()'s
// bytes; a weight of 0 gives d back as it was, so no pixel has to be selected
// out. d_high holds 256·d + 128 per channel: the pixel's bytes unpacked over
// bytes of 0x80.
__m128i mix_channels(__m128i s, __m128i d_high, __m128i w) {
  const __m128i d = _mm_srli_epi16(d_high, 8);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), w), d_high), 8);
}

__m128i blend_background4(const simd::Source4& src, __m128i dst, __m128i w) {
  const __m128i w16 = _mm_packs_epi32(w, w);
  const __m128i pairs = _mm_unpacklo_epi16(w16, w16);  // w0 w0 w1 w1 w2 w2 w3 w3
  const __m128i rounding = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i lo =
      mix_channels(src.lo, _mm_unpacklo_epi8(rounding, dst), _mm_unpacklo_epi32(pairs, pairs));
  const __m128i hi =
      mix_channels(src.hi, _mm_unpackhi_epi8(rounding, dst), _mm_unpackhi_epi32(pairs, pairs));
  return _mm_packus_epi16(lo, hi);
}

void glow_group(const BandFrame& f, const GlowColumn* g, const Colour* colour, std::size_t c) {
  std::int64_t lo = f.height, hi = 0;
  alignas(16) float m[lanes], sigma2[lanes], peak[lanes];
  alignas(16) std::int32_t begin[lanes], end[lanes];
  for (std::size_t l = 0; l < lanes; ++l) {
    m[l] = g[l].m;
    sigma2[l] = g[l].sigma2;
    peak[l] = g[l].peak;
    begin[l] = static_cast<std::int32_t>(g[l].r_begin);
    end[l] = static_cast<std::int32_t>(g[l].r_end);
    if (g[l].r_begin >= g[l].r_end) continue;
    lo = std::min(lo, g[l].r_begin);
    hi = std::max(hi, g[l].r_end);
  }
  if (lo >= hi) return;
  const __m128 mv = _mm_load_ps(m), sigma2v = _mm_load_ps(sigma2), peakv = _mm_load_ps(peak);
  const __m128i beginv = _mm_load_si128(reinterpret_cast<const __m128i*>(begin));
  const __m128i endv = _mm_load_si128(reinterpret_cast<const __m128i*>(end));
  const simd::Source4 colours =
      simd::spread4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colour)));
  const __m128 one = _mm_set1_ps(1.0f);
  // Row numbers as floats count up exactly below the vector row limit.
  __m128 rf = _mm_set1_ps(static_cast<float>(lo));
  __m128i row = _mm_set1_epi32(static_cast<std::int32_t>(lo));
  std::uint32_t* line = pixel_at(f, lo, c);
  for (std::int64_t r = lo; r < hi; ++r) {
    const __m128 dr = _mm_sub_ps(rf, mv);
    const __m128 q = _mm_add_ps(_mm_div_ps(_mm_mul_ps(dr, dr), sigma2v), one);
    const __m128 cover = _mm_min_ps(_mm_div_ps(peakv, _mm_mul_ps(q, q)), one);
    const __m128i inside =
        _mm_andnot_si128(_mm_cmpgt_epi32(beginv, row), _mm_cmpgt_epi32(endv, row));
    const __m128i w = _mm_and_si128(simd::weight4(cover), inside);
    if (r + glow_ahead < hi) prefetch_ahead(line, lanes, f.width);
    auto* p = reinterpret_cast<__m128i*>(line);
    _mm_storeu_si128(p, blend_background4(colours, _mm_loadu_si128(p), w));
    rf = _mm_add_ps(rf, one);
    row = _mm_sub_epi32(row, _mm_set1_epi32(-1));
    line += f.width;
  }
}

// The smallest and the largest of four floats, in the lowest lane.
__m128 lowest(__m128 v) {
  v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
}

__m128 highest(__m128 v) {
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
}

__m128 select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// ys: the line's positions from the column before the group on.
void line_group(const BandFrame& f, std::size_t c, const float* ys, float line_strength,
                const BlockColumns& block, std::size_t i) {
  const __m128 strength = _mm_mul_ps(_mm_set1_ps(line_strength), _mm_loadu_ps(block.alpha + i));
  const __m128i full = simd::weight4(strength);
  // A row's overlap is at most 1, so a lane whose full strength rounds to
  // weight 0 would leave every row as it is.
  const __m128 active = _mm_castsi128_ps(_mm_cmpgt_epi32(full, _mm_setzero_si128()));
  if (_mm_movemask_ps(active) == 0) return;
  const __m128 y = _mm_loadu_ps(ys + i + 1);
  const __m128 dy = _mm_sub_ps(y, _mm_loadu_ps(ys + i));
  __m128 d = _mm_mul_ps(_mm_set1_ps(f.half_thickness),
                        _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dy, dy), _mm_set1_ps(1.0f))));
  const __m128 y0 = _mm_sub_ps(y, d);
  const __m128 y1 = _mm_add_ps(y, d);
  // The rows of all active lanes together; truncation and ceiling keep their
  // order, so the ends are those of the lowest and the highest lane. Both are
  // clamped to [top, height] as floats first, which is exact below the vector
  // row limit and gives the same rows as clamping the integers.
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 lo_ok = _mm_and_ps(active, _mm_cmpord_ps(y0, y0));
  const __m128 hi_ok = _mm_and_ps(active, _mm_cmpord_ps(y1, y1));
  const __m128 height = _mm_set_ss(static_cast<float>(f.height));
  const __m128 lo_f = _mm_min_ss(
      _mm_max_ss(lowest(select(lo_ok, y0, infinity)), _mm_set_ss(static_cast<float>(f.top))),
      height);
  const __m128 hi_f =
      _mm_min_ss(_mm_max_ss(highest(select(hi_ok, y1, _mm_sub_ps(_mm_setzero_ps(), infinity))),
                            _mm_setzero_ps()),
                 height);
  const std::int64_t lo = _mm_cvttss_si32(lo_f);
  const std::int32_t hi_trunc = _mm_cvttss_si32(hi_f);
  const std::int64_t hi =
      hi_trunc + (_mm_comilt_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), hi_trunc), hi_f) ? 1 : 0);
  if (lo >= hi) return;
  const simd::Source4 colours =
      simd::spread4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block.colour + i)));
  const __m128 one = _mm_set1_ps(1.0f);
  // Row numbers as floats count up exactly below the vector row limit.
  __m128 rf = _mm_set1_ps(static_cast<float>(lo));
  std::uint32_t* line = pixel_at(f, lo, c);
  const std::size_t stride = f.width;
  for (std::int64_t r = lo; r < hi; ++r) {
    const __m128 next = _mm_add_ps(rf, one);
    const __m128 overlap = _mm_sub_ps(_mm_min_ps(next, y1), _mm_max_ps(rf, y0));
    const __m128i w = simd::weight4(_mm_mul_ps(strength, overlap));
    auto* p = reinterpret_cast<__m128i*>(line);
    _mm_storeu_si128(p, blend_background4(colours, _mm_loadu_si128(p), w));
    rf = next;
    line += stride;
  }
}

#if LUMARIND_SIMD_AVX2
// The same line work on eight neighbouring columns, for processors with AVX2
// (chosen at run time; the binary stays generic x86-64). Every lane performs
// the float operations of the four-column path in the same order, and the
// blend is the same 16-bit arithmetic, so both give the same pixels.
#define LUMARIND_AVX2 __attribute__((target("avx2")))
constexpr std::size_t wide_lanes = 8;

LUMARIND_AVX2 inline __m256i weight8(__m256 fraction) {
  const __m256 scaled = _mm256_add_ps(
      _mm256_mul_ps(_mm256_min_ps(fraction, _mm256_set1_ps(1.0f)), _mm256_set1_ps(256.0f)),
      _mm256_set1_ps(0.5f));
  const __m256 valid = _mm256_cmp_ps(fraction, _mm256_setzero_ps(), _CMP_GE_OQ);
  return _mm256_and_si256(_mm256_cvttps_epi32(scaled), _mm256_castps_si256(valid));
}

// weight8 of a fraction already multiplied by 256. Scaling by a power of two
// is exact, so min(f, 1)·256 = min(256·f, 256) and (256·s)·o = 256·(s·o) for
// every f = s·o whose weight is not 0 anyway (a subnormal s·o loses bits, but
// rounds to weight 0 either way). min takes 256 first so that a NaN passes
// through, and the NaN or a negative fraction then truncates to at most 0.
LUMARIND_AVX2 inline __m256i weight8_scaled(__m256 fraction256) {
  const __m256 scaled =
      _mm256_add_ps(_mm256_min_ps(_mm256_set1_ps(256.0f), fraction256), _mm256_set1_ps(0.5f));
  return _mm256_max_epi32(_mm256_cvttps_epi32(scaled), _mm256_setzero_si256());
}

struct Source8 {
  __m256i lo, hi;
};

LUMARIND_AVX2 inline Source8 spread8(__m256i src) {
  const __m256i zero = _mm256_setzero_si256();
  return {_mm256_unpacklo_epi8(src, zero), _mm256_unpackhi_epi8(src, zero)};
}

LUMARIND_AVX2 inline __m256i mix_channels8(__m256i s, __m256i d_high, __m256i w) {
  const __m256i d = _mm256_srli_epi16(d_high, 8);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(s, d), w), d_high),
                           8);
}

// blend_background4 on eight pixels, each 128-bit half laid out as there; one
// byte shuffle spreads each pixel's weight over its four channels.
LUMARIND_AVX2 inline __m256i blend_background8(const Source8& src, __m256i dst, __m256i w) {
  const __m256i spread_lo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1,
                                             0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
  const __m256i spread_hi =
      _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9, 8,
                       9, 12, 13, 12, 13, 12, 13, 12, 13);
  const __m256i rounding = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i lo =
      mix_channels8(src.lo, _mm256_unpacklo_epi8(rounding, dst), _mm256_shuffle_epi8(w, spread_lo));
  const __m256i hi =
      mix_channels8(src.hi, _mm256_unpackhi_epi8(rounding, dst), _mm256_shuffle_epi8(w, spread_hi));
  return _mm256_packus_epi16(lo, hi);
}

LUMARIND_AVX2 inline __m256 select8(__m256 mask, __m256 a, __m256 b) {
  return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// The minimum (or with `largest`, the maximum) of each of four vectors, in
// lanes 0..3. The lanes hold no NaN, so the order of the comparisons cannot
// change a result.
template <bool largest>
LUMARIND_AVX2 inline __m256 pick8(__m256 a, __m256 b) {
  if constexpr (largest) return _mm256_max_ps(a, b);
  return _mm256_min_ps(a, b);
}

template <bool largest>
LUMARIND_AVX2 inline __m128 extreme4(__m256 a, __m256 b, __m256 c, __m256 d) {
  const __m256 ab = pick8<largest>(_mm256_unpacklo_ps(a, b), _mm256_unpackhi_ps(a, b));
  const __m256 cd = pick8<largest>(_mm256_unpacklo_ps(c, d), _mm256_unpackhi_ps(c, d));
  const __m256d abd = _mm256_castps_pd(ab), cdd = _mm256_castps_pd(cd);
  const __m256 all = pick8<largest>(_mm256_castpd_ps(_mm256_unpacklo_pd(abd, cdd)),
                                    _mm256_castpd_ps(_mm256_unpackhi_pd(abd, cdd)));
  const __m128 low = _mm256_castps256_ps128(all), high = _mm256_extractf128_ps(all, 1);
  if constexpr (largest) return _mm_max_ps(low, high);
  return _mm_min_ps(low, high);
}

constexpr std::size_t wide_groups = band_block / wide_lanes;
static_assert(wide_groups == 4, "the row ranges of a block's groups are found four at a time");

// A block's colours spread to 16 bits a channel, once for all its lines.
struct BlockSources {
  alignas(32) std::uint16_t lo[wide_groups][16];
  alignas(32) std::uint16_t hi[wide_groups][16];
};

LUMARIND_AVX2 void spread_block(const Colour* colour, std::size_t groups, BlockSources& out) {
  for (std::size_t g = 0; g < groups; ++g) {
    const Source8 s =
        spread8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour + g * wide_lanes)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.lo[g]), s.lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.hi[g]), s.hi);
  }
}

// One line across the first `groups` eight-column groups of a block (ys: the
// line's positions from the column before the block on). The row ranges of
// all groups are found together, with the float operations of the four-column
// path on every lane: the rows of a group's active lanes, clamped to
// [top, height] as floats (exact below the vector row limit), truncated, and
// the end rounded up.
LUMARIND_AVX2 void line_block8(const BandFrame& f, std::size_t c0, const float* ys,
                               float line_strength, const BlockColumns& block,
                               const BlockSources& sources, std::size_t groups) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
  const __m256 minus_infinity = _mm256_sub_ps(_mm256_setzero_ps(), infinity);
  __m256 strength[wide_groups], y0[wide_groups], y1[wide_groups];
  __m256 lows[wide_groups], highs[wide_groups];
  for (std::size_t g = 0; g < wide_groups; ++g) {
    if (g >= groups) {
      lows[g] = infinity;
      highs[g] = minus_infinity;
      continue;
    }
    const std::size_t i = g * wide_lanes;
    strength[g] = _mm256_mul_ps(_mm256_set1_ps(line_strength), _mm256_loadu_ps(block.alpha + i));
    // A row's overlap is at most 1, so a lane whose full strength rounds to
    // weight 0 would leave every row as it is.
    const __m256 active =
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(weight8(strength[g]), _mm256_setzero_si256()));
    const __m256 y = _mm256_loadu_ps(ys + i + 1);
    const __m256 dy = _mm256_sub_ps(y, _mm256_loadu_ps(ys + i));
    const __m256 d = _mm256_mul_ps(_mm256_set1_ps(f.half_thickness),
                                   _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dy, dy), one)));
    y0[g] = _mm256_sub_ps(y, d);
    y1[g] = _mm256_add_ps(y, d);
    lows[g] =
        select8(_mm256_and_ps(active, _mm256_cmp_ps(y0[g], y0[g], _CMP_ORD_Q)), y0[g], infinity);
    highs[g] = select8(_mm256_and_ps(active, _mm256_cmp_ps(y1[g], y1[g], _CMP_ORD_Q)), y1[g],
                       minus_infinity);
  }
  const __m128 height = _mm_set1_ps(static_cast<float>(f.height));
  const __m128 lo_f = _mm_min_ps(_mm_max_ps(extreme4<false>(lows[0], lows[1], lows[2], lows[3]),
                                            _mm_set1_ps(static_cast<float>(f.top))),
                                 height);
  const __m128 hi_f = _mm_min_ps(
      _mm_max_ps(extreme4<true>(highs[0], highs[1], highs[2], highs[3]), _mm_setzero_ps()), height);
  const __m128i hi_trunc = _mm_cvttps_epi32(hi_f);
  alignas(16) std::int32_t lo[wide_groups], hi[wide_groups];
  _mm_store_si128(reinterpret_cast<__m128i*>(lo), _mm_cvttps_epi32(lo_f));
  // A true comparison is -1: subtracting it adds the 1 of the rounding up.
  _mm_store_si128(
      reinterpret_cast<__m128i*>(hi),
      _mm_sub_epi32(hi_trunc, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(hi_trunc), hi_f))));
  const std::size_t stride = f.width;
  for (std::size_t g = 0; g < groups; ++g) {
    if (lo[g] >= hi[g]) continue;
    const __m256 strength256 = _mm256_mul_ps(strength[g], _mm256_set1_ps(256.0f));
    const Source8 colours{_mm256_load_si256(reinterpret_cast<const __m256i*>(sources.lo[g])),
                          _mm256_load_si256(reinterpret_cast<const __m256i*>(sources.hi[g]))};
    __m256 rf = _mm256_set1_ps(static_cast<float>(lo[g]));
    std::uint32_t* line = pixel_at(f, lo[g], c0 + g * wide_lanes);
    for (std::int32_t r = lo[g]; r < hi[g]; ++r) {
      const __m256 next = _mm256_add_ps(rf, one);
      const __m256 overlap = _mm256_sub_ps(_mm256_min_ps(next, y1[g]), _mm256_max_ps(rf, y0[g]));
      const __m256i w = weight8_scaled(_mm256_mul_ps(strength256, overlap));
      auto* p = reinterpret_cast<__m256i*>(line);
      _mm256_storeu_si256(p, blend_background8(colours, _mm256_loadu_si256(p), w));
      rf = next;
      line += stride;
    }
  }
}

struct GlowRows8 {
  __m256 m, sigma2, peak256;
  __m256i begin, end;
  Source8 colours;
};

// Rows [from, to) of a glow group; `masked` for rows outside some lane's own
// range. The coverage min(1, 0.074 a / q²) of the four-column path is taken
// scaled by 256 (exactly, as in weight8_scaled): min(256 x, 256) with
// 256 x = (256 · 0.074 a) / q², where a NaN gives 256 as min(NaN, 1) gives 1.
template <bool masked>
LUMARIND_AVX2 void glow_rows8(const BandFrame& f, const GlowRows8& g, std::size_t c,
                              std::int64_t from, std::int64_t to) {
  const __m256 one = _mm256_set1_ps(1.0f);
  for (std::int64_t r = from; r < to; ++r) {
    const __m256 dr = _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(r)), g.m);
    const __m256 q = _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(dr, dr), g.sigma2), one);
    const __m256 cover256 =
        _mm256_min_ps(_mm256_div_ps(g.peak256, _mm256_mul_ps(q, q)), _mm256_set1_ps(256.0f));
    __m256i w = weight8_scaled(cover256);
    if constexpr (masked) {
      const __m256i row = _mm256_set1_epi32(static_cast<std::int32_t>(r));
      w = _mm256_and_si256(
          w, _mm256_andnot_si256(_mm256_cmpgt_epi32(g.begin, row), _mm256_cmpgt_epi32(g.end, row)));
    }
    std::uint32_t* pixels = pixel_at(f, r, c);
    if (r + glow_ahead < to) prefetch_ahead(pixels, wide_lanes, f.width);
    auto* p = reinterpret_cast<__m256i*>(pixels);
    _mm256_storeu_si256(p, blend_background8(g.colours, _mm256_loadu_si256(p), w));
  }
}

LUMARIND_AVX2 void glow_group8(const BandFrame& f, const GlowColumn* g, const Colour* colour,
                               std::size_t c) {
  // [lo, hi): the rows of any lane; [all_lo, all_hi): the rows of every lane.
  std::int64_t lo = f.height, hi = 0, all_lo = 0, all_hi = f.height;
  alignas(32) float m[wide_lanes], sigma2[wide_lanes], peak256[wide_lanes];
  alignas(32) std::int32_t begin[wide_lanes], end[wide_lanes];
  for (std::size_t l = 0; l < wide_lanes; ++l) {
    m[l] = g[l].m;
    sigma2[l] = g[l].sigma2;
    peak256[l] = g[l].peak * 256.0f;
    begin[l] = static_cast<std::int32_t>(g[l].r_begin);
    end[l] = static_cast<std::int32_t>(g[l].r_end);
    all_lo = std::max(all_lo, g[l].r_begin);
    all_hi = std::min(all_hi, g[l].r_end);
    if (g[l].r_begin >= g[l].r_end) continue;
    lo = std::min(lo, g[l].r_begin);
    hi = std::max(hi, g[l].r_end);
  }
  if (lo >= hi) return;
  if (all_lo >= all_hi) all_lo = all_hi = hi;  // some lane has no rows: mask them all
  const __m256 mv = _mm256_load_ps(m), sigma2v = _mm256_load_ps(sigma2);
  const __m256 peakv = _mm256_load_ps(peak256);
  const __m256i beginv = _mm256_load_si256(reinterpret_cast<const __m256i*>(begin));
  const __m256i endv = _mm256_load_si256(reinterpret_cast<const __m256i*>(end));
  const Source8 colours = spread8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour)));
  const GlowRows8 rows{mv, sigma2v, peakv, beginv, endv, colours};
  glow_rows8<true>(f, rows, c, lo, all_lo);
  glow_rows8<false>(f, rows, c, all_lo, all_hi);
  glow_rows8<true>(f, rows, c, std::max(lo, all_hi), hi);
}
#endif
#else
constexpr std::size_t lanes = 1;
#endif

// The parts of the stars that fall in the block, each pixel with the coverage
// of a whole star's drawing, the stars in their order.
void stars_block(const BandFrame& f, std::size_t c0, std::size_t count) {
  const auto c_first = static_cast<std::int64_t>(c0);
  const auto c_last = static_cast<std::int64_t>(c0 + count);
  for (const Star& star : f.stars) {
    const std::int64_t c_begin = std::max(trunc_index(star.x0), c_first);
    const std::int64_t c_end = std::min(ceil_index(star.x1), c_last);
    if (c_begin >= c_end) continue;
    const std::int64_t r_end = std::min(ceil_index(star.y1), f.height);
    for (std::int64_t r = trunc_index(star.y0); r < r_end; ++r) {
      const float rf = static_cast<float>(r);
      const float cover_y = std::min(star.y1, rf + 1.0f) - std::max(star.y0, rf);
      std::uint32_t* row = pixel_at(f, r, 0);
      for (std::int64_t c = c_begin; c < c_end; ++c) {
        const float cf = static_cast<float>(c);
        const float cover_x = std::min(star.x1, cf + 1.0f) - std::max(star.x0, cf);
        blend(row[c], f.star_colour, star.brightness * cover_x * cover_y);
      }
    }
  }
}

bool vector_rows(const BandFrame& f) {
  return LUMARIND_SIMD_SSE2 != 0 && f.height < vector_row_limit;
}

void glow_block(const BandFrame& f, const BlockColumns& block, std::size_t c0, std::size_t count) {
  GlowColumn glow[band_block];
  for (std::size_t i = 0; i < count; ++i) glow[i] = glow_column(f, c0 + i);
  std::size_t i = 0;
#if LUMARIND_SIMD_SSE2
  if (vector_rows(f)) {
#if LUMARIND_SIMD_AVX2
    if (f.wide_vectors) {
      for (; i + wide_lanes <= count; i += wide_lanes) {
        glow_group8(f, glow + i, block.colour + i, c0 + i);
      }
    }
#endif
    for (; i + lanes <= count; i += lanes) glow_group(f, glow + i, block.colour + i, c0 + i);
  }
#endif
  for (; i < count; ++i) glow_pixels(f, glow[i], c0 + i);
}

// The lines of one layer across a block. Every pixel still receives the lines
// in the order of their number; the block only decides which pixels are
// visited together.
void lines_block(const BandFrame& f, std::size_t layer, BlockColumns& block, std::size_t c0,
                 std::size_t count) {
  // Entry 0 is the column before the block, whose line positions give the
  // slope of the block's first column; the canvas's first column has none.
  const WaveProfile* profile = f.profiles[layer];
  const std::size_t first = c0 == 0 ? 1 : 0;
  for (std::size_t j = first; j <= count; ++j) {
    const WaveProfile& p = profile[c0 + j - 1];
    block.y_centre[j] = centre(f, p);
    block.spread[j] = p.p1 * f.rows;
    block.ripple[j] = p.p4 * f.rows;
  }
  const LineSet& set = f.lines[layer];
#if LUMARIND_SIMD_AVX2
  const std::size_t wide = f.wide_vectors && vector_rows(f) ? count / wide_lanes : 0;
  BlockSources sources;
  spread_block(block.colour, wide, sources);
#endif
  for (std::size_t k = 0; k < set.count; ++k) {
    const Line& line = set.line[k];
    // Positions and half thicknesses first, in plain loops the compiler can
    // vectorise (the results are the same operation by operation).
    float ys[band_block + 1];
    for (std::size_t j = first; j <= count; ++j) {
      ys[j] = block.y_centre[j] + line.f * block.spread[j] + line.wobble * block.ripple[j];
    }
    // The canvas's first column has no slope: a step of 0 gives exactly the
    // plain half thickness.
    if (first == 1) ys[0] = ys[1];
    std::size_t i = 0;
#if LUMARIND_SIMD_SSE2
    if (vector_rows(f)) {
#if LUMARIND_SIMD_AVX2
      if (wide != 0) {
        line_block8(f, c0, ys, line.strength, block, sources, wide);
        i = wide * wide_lanes;
      }
#endif
      for (; i + lanes <= count; i += lanes) line_group(f, c0 + i, ys, line.strength, block, i);
    }
#endif
    for (; i < count; ++i) {
      const float strength = line.strength * block.alpha[i];
      if (weight_of(strength) == 0) continue;
      const float dy = ys[i + 1] - ys[i];
      line_pixels(f, c0 + i, ys[i + 1], f.half_thickness * std::sqrt(dy * dy + 1.0f), strength,
                  block.colour[i]);
    }
  }
}

}  // namespace

bool wide_vectors_supported() {
#if LUMARIND_SIMD_AVX2
  static const bool supported = __builtin_cpu_supports("avx2") != 0;
  return supported;
#else
  return false;
#endif
}

void draw_band_columns(const BandFrame& frame, std::size_t begin, std::size_t end) {
  end = std::min(end, frame.columns);
  BlockColumns block;
  for (std::size_t c0 = begin; c0 < end; c0 += band_block) {
    const std::size_t count = std::min(band_block, end - c0);
    for (std::size_t i = 0; i < count; ++i) {
      block.alpha[i] = frame.palette[c0 + i].alpha;
      block.colour[i] = frame.palette[c0 + i].colour;
    }
    stars_block(frame, c0, count);
    glow_block(frame, block, c0, count);
    for (std::size_t layer = 0; layer < wave_layer_count; ++layer) {
      lines_block(frame, layer, block, c0, count);
    }
  }
}

}  // namespace lumarind::waves_detail
