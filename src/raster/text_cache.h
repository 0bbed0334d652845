// Font faces and the glyph cache the Canvas owns (drawing lives in text.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace lumarind {

enum class FontFace : std::uint8_t { Regular = 0, Bold = 1 };

struct TextStyle {
  float size = 12.0f;               // layout units
  std::uint32_t colour = 0xffffff;  // Colour; low 24 bits used
  float tracking = 0.0f;            // extra space between characters, layout units
  float weight = 0.0f;              // synthetic emboldening
  FontFace face = FontFace::Regular;
};

struct GlyphKey {
  std::uint32_t code_point = 0;
  std::int32_t size_tenths = 0;  // pixel size in tenths of a device pixel
  std::uint8_t face = 0;
  auto operator<=>(const GlyphKey&) const = default;
};

struct Glyph {
  std::vector<std::uint8_t> coverage;  // width x height, rows top to bottom
  std::int32_t xmin = 0;               // bitmap left edge from the pen, px
  std::int32_t ymin = 0;               // bitmap bottom edge above the baseline, px
  std::size_t width = 0;
  std::size_t height = 0;
  float advance = 0.0f;  // px, unrounded
};

using GlyphCache = std::map<GlyphKey, Glyph>;

// The two embedded faces, parsed by FreeType. Owns the library handle.
class Fonts {
 public:
  Fonts();
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  Fonts(Fonts&&) noexcept;
  Fonts& operator=(Fonts&&) noexcept;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumarind
