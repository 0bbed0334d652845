// Text: the two embedded Inter faces through FreeType, the glyph cache, line
// placement, the synthetic weight filter, measuring and eliding.
#include <ft2build.h>

#include "utf8/utf8.h"
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "embedded/embedded.h"
#include "invariant/invariant.h"
#include "raster/canvas.h"

LUMARIND_EMBEDDED(inter_regular)
LUMARIND_EMBEDDED(inter_bold)

namespace lumarind {

namespace {

// Code points below this have their glyph index and advance looked up once at
// load time; everything else asks FreeType.
constexpr std::uint32_t direct_range = 256;

struct FaceData {
  FT_Face face = nullptr;
  float units_per_em = 0.0f;
  bool has_kerning = false;
  FT_F26Dot6 char_size = 0;  // the size FreeType is currently set to
  std::array<FT_UInt, direct_range> direct_glyph{};
  std::array<float, direct_range> direct_advance{};  // font units
};

float advance_units(const FaceData& face, FT_UInt glyph) {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face.face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0.0f;
  return static_cast<float>(advance);
}

std::size_t face_index(FontFace face) { return face == FontFace::Bold ? 1 : 0; }

// Round half away from zero into a pixel coordinate; huge values are pinned
// far outside any buffer instead of overflowing.
std::int64_t pixel_coordinate(float v) {
  constexpr float limit = 1.0e12f;
  return static_cast<std::int64_t>(std::clamp(std::round(v), -limit, limit));
}

}  // namespace

struct Fonts::Impl {
  FT_Library library = nullptr;
  std::array<FaceData, 2> faces;

  Impl() {
    if (FT_Init_FreeType(&library) != 0) internal_error("FreeType could not be initialised");
    const std::array<std::span<const unsigned char>, 2> files = {embedded::inter_regular,
                                                                 embedded::inter_bold};
    for (std::size_t i = 0; i < files.size(); ++i) {
      FaceData& data = faces[i];
      if (FT_New_Memory_Face(library, files[i].data(), static_cast<FT_Long>(files[i].size()), 0,
                             &data.face) != 0 ||
          !FT_IS_SCALABLE(data.face) || data.face->units_per_EM == 0) {
        internal_error("an embedded font face could not be parsed");
      }
      data.units_per_em = static_cast<float>(data.face->units_per_EM);
      data.has_kerning = FT_HAS_KERNING(data.face);
      for (std::uint32_t c = 0; c < direct_range; ++c) {
        data.direct_glyph[c] = FT_Get_Char_Index(data.face, c);
        data.direct_advance[c] = advance_units(data, data.direct_glyph[c]);
      }
    }
  }

  ~Impl() {
    for (FaceData& data : faces) {
      if (data.face != nullptr) FT_Done_Face(data.face);
    }
    if (library != nullptr) FT_Done_FreeType(library);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  FaceData& face(FontFace f) { return faces[face_index(f)]; }
};

Fonts::Fonts() : impl_(std::make_unique<Impl>()) {}
Fonts::~Fonts() = default;
Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;

namespace {

// The next scalar value of `text` at `offset` (U+FFFD for malformed bytes),
// moving `offset` past it.
std::uint32_t next_code_point(std::string_view text, std::size_t& offset) {
  const auto decoded = utf8::decode_at(text, offset);
  offset += decoded.length;
  return decoded.code_point;
}

}  // namespace

namespace {

FT_UInt glyph_of(const FaceData& face, std::uint32_t cp) {
  if (cp < direct_range) return face.direct_glyph[cp];
  return FT_Get_Char_Index(face.face, cp);
}

// Advance of a character at a pixel size; exact in font units, then scaled.
float advance_of(const FaceData& face, std::uint32_t cp, float px) {
  const float units = cp < direct_range ? face.direct_advance[cp]
                                        : advance_units(face, FT_Get_Char_Index(face.face, cp));
  return units * px / face.units_per_em;
}

// Pair kerning from the legacy 'kern' table (the only table FT_Get_Kerning reads).
float kerning(const FaceData& face, std::uint32_t left, std::uint32_t right, float px) {
  if (!face.has_kerning) return 0.0f;
  FT_Vector delta{};
  if (FT_Get_Kerning(face.face, glyph_of(face, left), glyph_of(face, right), FT_KERNING_UNSCALED,
                     &delta) != 0) {
    return 0.0f;
  }
  return static_cast<float>(delta.x) * px / face.units_per_em;
}

// Rasterises an unhinted outline at a fractional pixel size into 8-bit
// coverage. A glyph FreeType cannot render (or an empty outline such as a
// space) keeps its advance and an empty bitmap.
Glyph rasterise(FaceData& face, std::uint32_t cp, float px) {
  Glyph glyph;
  const FT_UInt index = glyph_of(face, cp);
  glyph.advance = advance_of(face, cp, px);

  // FT_F26Dot6 is a 32-bit long on some targets; FreeType refuses such sizes anyway.
  if (!(px * 64.0f < 2147483520.0f)) return glyph;
  const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(px * 64.0f));
  if (size <= 0) return glyph;
  if (face.char_size != size) {
    // A refused size may leave the face half changed: forget what it was set to.
    face.char_size = 0;
    if (FT_Set_Char_Size(face.face, 0, size, 0, 0) != 0) return glyph;
    face.char_size = size;
  }
  if (FT_Load_Glyph(face.face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return glyph;
  FT_GlyphSlot slot = face.face->glyph;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;

  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) {
    return glyph;
  }
  glyph.width = bitmap.width;
  glyph.height = bitmap.rows;
  glyph.xmin = slot->bitmap_left;
  glyph.ymin = slot->bitmap_top - static_cast<std::int32_t>(bitmap.rows);
  glyph.coverage.resize(glyph.width * glyph.height);
  const int grays = std::max<int>(bitmap.num_grays, 2) - 1;
  for (std::size_t row = 0; row < glyph.height; ++row) {
    // A negative pitch means the rows are stored bottom up.
    const std::ptrdiff_t pitch = bitmap.pitch;
    const unsigned char* src =
        pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * pitch
                   : bitmap.buffer + static_cast<std::ptrdiff_t>(glyph.height - 1 - row) * -pitch;
    std::uint8_t* dst = glyph.coverage.data() + row * glyph.width;
    for (std::size_t i = 0; i < glyph.width; ++i) {
      dst[i] = grays == 255 ? src[i] : static_cast<std::uint8_t>(src[i] * 255 / grays);
    }
  }
  return glyph;
}

}  // namespace

void Canvas::draw_text(std::string_view text, float x, float y, const TextStyle& style) {
  const float s = scale;
  const float px = std::round(style.size * s * 10.0f) * 0.1f;
  const float size_tenths = std::round(px * 10.0f);
  // Sizes that are zero, negative, NaN or beyond a 32-bit key draw nothing.
  if (!(size_tenths >= 1.0f) || size_tenths >= 2147483648.0f) return;
  const GlyphKey key_base{0, static_cast<std::int32_t>(size_tenths),
                          static_cast<std::uint8_t>(face_index(style.face))};

  const float baseline = std::round(0.362f * px + y * s);
  if (text.empty() || !std::isfinite(baseline)) return;
  const std::int64_t B = pixel_coordinate(baseline);

  FaceData& face = fonts.impl().face(style.face);
  const Colour colour = style.colour & 0xFFFFFFu;
  const float weight = style.weight;
  const float heavy_gain = 0.48f * std::min(s, 1.6f) * weight;
  const float smear = std::min(weight, 1.0f);
  float X = x * s;
  const float T = style.tracking * s;

  std::size_t offset = 0;
  std::uint32_t previous = 0;
  bool first = true;
  while (offset < text.size()) {
    const std::uint32_t cp = next_code_point(text, offset);
    if (!first) X += kerning(face, previous, cp, px) + T;
    first = false;
    previous = cp;

    GlyphKey key = key_base;
    key.code_point = cp;
    auto it = glyph_cache.find(key);
    if (it == glyph_cache.end()) it = glyph_cache.emplace(key, rasterise(face, cp, px)).first;
    const Glyph& glyph = it->second;

    if (glyph.width > 0 && glyph.height > 0 && std::isfinite(X)) {
      const std::int64_t gw = static_cast<std::int64_t>(glyph.width);
      const std::int64_t gh = static_cast<std::int64_t>(glyph.height);
      const std::int64_t L = pixel_coordinate(X) + glyph.xmin;
      const std::int64_t R0 = B - glyph.ymin - gh;
      // Only the part of the bitmap on the buffer is visited; neighbours for
      // the filter still come from the whole bitmap.
      const std::int64_t q_lo = std::max<std::int64_t>(0, -R0);
      const std::int64_t q_hi = std::min<std::int64_t>(gh, std::int64_t{height} - R0);
      const std::int64_t i_lo = std::max<std::int64_t>(0, -L);
      const std::int64_t i_hi = std::min<std::int64_t>(gw, std::int64_t{width} - L);
      constexpr float unit = 1.0f / 255.0f;
      const std::uint8_t* coverage = glyph.coverage.data();
      for (std::int64_t q = q_lo; q < q_hi; ++q) {
        std::uint32_t* row = pixels.data() + static_cast<std::size_t>(R0 + q) * width;
        const std::uint8_t* cov = coverage + q * gw;
        const std::uint8_t* above = q > 0 ? cov - gw : nullptr;
        const std::uint8_t* below = q + 1 < gh ? cov + gw : nullptr;
        for (std::int64_t i = i_lo; i < i_hi; ++i) {
          const float l = static_cast<float>(cov[i]) * unit;
          const float left = i > 0 ? static_cast<float>(cov[i - 1]) * unit : 0.0f;
          float h = l;
          if (weight > 1.0f) {
            const std::uint8_t right = i + 1 < gw ? cov[i + 1] : 0;
            const std::uint8_t up = above != nullptr ? above[i] : 0;
            const std::uint8_t down = below != nullptr ? below[i] : 0;
            const float n = std::max(left, static_cast<float>(std::max({up, down, right})) * unit);
            h = std::clamp(1.6f * (l + heavy_gain * n - 0.23f), 0.0f, 1.0f);
          } else if (weight > 0.0f) {
            h = std::min(1.0f, l + weight * std::max(0.0f, left - l));
          }
          if (h > 0.0f) {
            std::uint32_t& pixel = row[static_cast<std::size_t>(L + i)];
            pixel = mix(colour, pixel, weight_of(h));
          }
        }
        // The row's last pixel smears one column past the bitmap.
        if (weight > 0.0f && cov[gw - 1] > 0) {
          const float last = static_cast<float>(cov[gw - 1]) * unit;
          blend_pixel(L + gw, R0 + q, colour, weight_of(std::min(1.0f, last * smear)));
        }
      }
    }
    X += glyph.advance;
  }
}

void Canvas::draw_text_centered(std::string_view text, float cx, float y, const TextStyle& style) {
  draw_text(text, cx - measure_text(text, style) / 2.0f, y, style);
}

float Canvas::measure_text(std::string_view text, const TextStyle& style) {
  const FaceData& face = fonts.impl().face(style.face);
  const float size = style.size;
  float total = 0.0f;
  std::size_t offset = 0;
  std::uint32_t previous = 0;
  bool first = true;
  while (offset < text.size()) {
    const std::uint32_t cp = next_code_point(text, offset);
    if (!first) total += kerning(face, previous, cp, size) + style.tracking;
    first = false;
    previous = cp;
    total += advance_of(face, cp, size);
  }
  return total;
}

std::string Canvas::elide_text(std::string_view text, const TextStyle& style, float max_width) {
  static constexpr std::string_view ellipsis = "\u2026";
  const FaceData& face = fonts.impl().face(style.face);
  const float E = measure_text(ellipsis, style);

  // Byte offset where each kept character ends, and what it added to `used`,
  // so characters come off whole (the cut is always at a decoding boundary).
  struct Kept {
    std::size_t end;
    float added;
  };
  std::vector<Kept> kept;
  float used = 0.0f;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t start = offset;
    const std::uint32_t cp = next_code_point(text, offset);
    const float a = advance_of(face, cp, style.size) + style.tracking;
    if (used + a > max_width) {
      std::size_t cut = start;
      while (!kept.empty() && max_width < E + used) {
        used -= kept.back().added;
        kept.pop_back();
        cut = kept.empty() ? 0 : kept.back().end;
      }
      std::string out(text.substr(0, cut));
      out += ellipsis;
      return out;
    }
    kept.push_back({offset, a});
    used += a;
  }
  return std::string(text);
}

}  // namespace lumarind
