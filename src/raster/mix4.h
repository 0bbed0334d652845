// The blend rule of mix() on four pixels at once with SSE2, which every
// x86-64 processor has. Per channel (s·w + d·(256 − w) + 128) >> 8 never
// exceeds 16 bits, so 16-bit lanes give exactly the bytes of mix()'s 32-bit
// lanes, and the top byte is cleared as mix() clears it.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#define LUMARIND_SIMD_SSE2 1
#include <emmintrin.h>

#include <cstdint>

namespace lumarind::simd {

// Four source colours spread to 16 bits a channel, for loops that blend the
// same colours over many rows.
struct Source4 {
  __m128i lo, hi;
};

inline Source4 spread4(__m128i src) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(src, zero), _mm_unpackhi_epi8(src, zero)};
}

// src and dst: four 0x00RRGGBB pixels; w: four 32-bit weights of src, each
// 0..256.
inline __m128i mix4(const Source4& src, __m128i dst, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w16 = _mm_packs_epi32(w, w);
  const __m128i pairs = _mm_unpacklo_epi16(w16, w16);  // w0 w0 w1 w1 w2 w2 w3 w3
  const __m128i w_lo = _mm_unpacklo_epi32(pairs, pairs);
  const __m128i w_hi = _mm_unpackhi_epi32(pairs, pairs);
  const __m128i full = _mm_set1_epi16(256);
  const __m128i half = _mm_set1_epi16(128);
  const auto blend = [&](__m128i s, __m128i d, __m128i weight) {
    const __m128i sum =
        _mm_add_epi16(_mm_mullo_epi16(s, weight), _mm_mullo_epi16(d, _mm_sub_epi16(full, weight)));
    return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
  };
  const __m128i lo = blend(src.lo, _mm_unpacklo_epi8(dst, zero), w_lo);
  const __m128i hi = blend(src.hi, _mm_unpackhi_epi8(dst, zero), w_hi);
  return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

inline __m128i mix4(__m128i src, __m128i dst, __m128i w) { return mix4(spread4(src), dst, w); }

// As mix4, but a pixel with weight 0 is left exactly as it is, top byte and
// all, as the drawing loops that skip a zero weight leave it.
inline __m128i blend4(const Source4& src, __m128i dst, __m128i w) {
  const __m128i unchanged = _mm_cmpeq_epi32(w, _mm_setzero_si128());
  return _mm_or_si128(_mm_and_si128(unchanged, dst),
                      _mm_andnot_si128(unchanged, mix4(src, dst, w)));
}

inline __m128i blend4(__m128i src, __m128i dst, __m128i w) { return blend4(spread4(src), dst, w); }

// Four 16-bit weights from memory as four 32-bit lanes.
inline __m128i load_weights4(const std::uint16_t* w) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)),
                            _mm_setzero_si128());
}

// weight_of() on four fractions: NaN and negatives give 0.
inline __m128i weight4(__m128 fraction) {
  const __m128 scaled = _mm_add_ps(
      _mm_mul_ps(_mm_min_ps(fraction, _mm_set1_ps(1.0f)), _mm_set1_ps(256.0f)), _mm_set1_ps(0.5f));
  const __m128 valid = _mm_cmpge_ps(fraction, _mm_setzero_ps());
  return _mm_and_si128(_mm_cvttps_epi32(scaled), _mm_castps_si128(valid));
}

}  // namespace lumarind::simd
#else
#define LUMARIND_SIMD_SSE2 0
#endif
