// `lumarind-tool sheet OUT.png [--scale S]`: one image with every piece of the
// renderer, to look at after a change: icons, text, shapes, rings and the
// animated background in every theme.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "command.h"
#include "png/png.h"
#include "raster/canvas.h"
#include "ring/ring.h"
#include "ui/theme.h"
#include "waves/waves.h"

namespace lumarind::tool {
namespace {

// Draws the sheet as a stack of sections on one canvas and writes it as a PNG. run_sheet parses
// the arguments, has layout work out where each section starts and how tall the sheet is, sizes
// and fills the canvas, then calls the draw functions from top to bottom. Positions are in
// unscaled units and the canvas carries the scale; paste alone works in device pixels. The row
// heights and counts in layout repeat the steps the draw functions take, so a change to one needs
// the same change in the other.
constexpr float sheet_width = 1210;
// The sheet's width less a margin on both sides: 1210 - 2 * 20.
constexpr float strip_width = 1170;
constexpr float strip_height = 420;
constexpr float margin = 20;

constexpr Colour sheet_background = 0x101012;
constexpr Colour heading_colour = 0xf8f8fb;
constexpr Colour caption_colour = 0x8d8d99;

struct Layout {
  float icons_top, text_top, shapes_top, rings_top, strips_top, height;
};

constexpr float icon_cell = 34;
// Three sizes in three colours make the nine rows per icon that layout and draw_icons write as a
// plain 9; another size needs both changed.
constexpr std::array<float, 3> icon_sizes = {14, 18, 22};

// Works out the section tops from the icon count. With 40 icons, 34 columns fit (1170 / 34 rounded
// down), so there are 2 blocks of 9 rows: text_top is 20 + 40 + 612 + 40 = 712. The 40 after each
// top is the room for the heading, and the 40 after the grid holds the line of icon names.
Layout layout(std::size_t icon_count) {
  Layout l{};
  const float icon_columns = std::floor((sheet_width - 2 * margin) / icon_cell);
  const float icon_rows = std::ceil(static_cast<float>(icon_count) / icon_columns);
  l.icons_top = margin;
  l.text_top = l.icons_top + 40 + 9 * icon_rows * icon_cell + 40;
  l.shapes_top = l.text_top + 40 + 10 * 30 + 20;
  l.rings_top = l.shapes_top + 40 + 130;
  l.strips_top = l.rings_top + 40 + 5 * 80;
  l.height = l.strips_top + 40 + 5 * (strip_height + 30) + margin;
  return l;
}

void heading(Canvas& canvas, std::string_view text, float top) {
  canvas.draw_text(text, margin, top + 14, TextStyle{16, heading_colour, 0, 0.22f, FontFace::Bold});
}

void caption(Canvas& canvas, std::string_view text, float x, float y) {
  canvas.draw_text(text, x, y, TextStyle{11, caption_colour, 0, 0, FontFace::Regular});
}

// Every icon at sizes 14, 18 and 22 in three colours: white and the accent on
// the sheet's dark ground, and near-black on a light card.
void draw_icons(Canvas& canvas, float top, Colour accent_colour) {
  heading(canvas, "Icons at sizes 14, 18 and 22: white, accent, and dark on light", top);
  const float columns = std::floor((sheet_width - 2 * margin) / icon_cell);
  const float per_block = 9 * icon_cell;
  std::size_t index = 0;
  for (const auto& [name, document] : canvas.icon_sources) {
    // Icon 35 with 34 columns falls in column 1 of block 1, one block of 306 units further down.
    // The column count has to be computed as in layout, or the grid outgrows its space.
    const float column = std::fmod(static_cast<float>(index), columns);
    const float block = std::floor(static_cast<float>(index) / columns);
    const float cx = margin + (column + 0.5f) * icon_cell;
    const float block_top = top + 40 + block * per_block;
    int row = 0;
    for (Colour colour : {Colour{0xf8f8fb}, accent_colour, Colour{0x16161a}}) {
      for (float size : icon_sizes) {
        const float cy = block_top + (static_cast<float>(row) + 0.5f) * icon_cell;
        // The near-black colour doubles as the sign that a light card is needed. The card goes
        // first so the icon lands on top, and its side of 32 leaves 2 units between neighbours in
        // the 34-unit grid.
        if (colour == 0x16161a) {
          const float half = icon_cell / 2 - 1;
          canvas.rounded_rect({cx - half, cy - half, 2 * half, 2 * half}, 6, 0xe8e8ee, 0xe8e8ee, 1,
                              0, 0);
        }
        canvas.draw_icon(name, cx, cy, size, colour);
        ++row;
      }
    }
    ++index;
  }
  // The names, in order, under the grid.
  std::string names;
  for (const auto& [name, document] : canvas.icon_sources) names += name + "  ";
  const float grid_rows = std::ceil(static_cast<float>(index) / columns);
  caption(canvas, names, margin, top + 40 + grid_rows * per_block + 8);
}

void draw_text_samples(Canvas& canvas, float top) {
  heading(canvas, "Text: Inter Regular and Bold, weights 0, 0.17, 0.22, 0.25, 1.17", top);
  constexpr std::array<float, 5> weights = {0, 0.17f, 0.22f, 0.25f, 1.17f};
  constexpr std::string_view sample =
      "Lumarind Browser \xE2\x80\x94 The quick brown fox jumps over the lazy dog 0123456789";
  float y = top + 40 + 15;
  for (FontFace face : {FontFace::Regular, FontFace::Bold}) {
    for (float weight : weights) {
      const TextStyle label{11, caption_colour, 0, 0, FontFace::Regular};
      // Four characters of to_string keep two decimals: 0.17 prints as "0.170000" and is cut to
      // "0.17".
      const std::string name = std::string(face == FontFace::Bold ? "Bold " : "Regular ") +
                               std::to_string(weight).substr(0, 4);
      canvas.draw_text(name, margin, y, label);
      canvas.draw_text(sample, margin + 90, y, TextStyle{13, 0xf8f8fb, 0, weight, face});
      const TextStyle big{22, 0xe6e6ee, -0.02f * 22, weight, face};
      // Elided to 280 units from x = 890, so the large sample ends by 1170, inside the right
      // margin.
      canvas.draw_text(
          canvas.elide_text("Quick switch \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 wordmark", big, 280),
          margin + 870, y, big);
      // Two faces times five weights at this step fill the 10 * 30 that layout reserves.
      y += 30;
    }
  }
}

void draw_shapes(Canvas& canvas, float top, Theme theme) {
  const Colour accent_colour = accent(theme);
  heading(canvas, "Rounded rectangles, borders, shadows, circles and glow", top);
  const float y = top + 40;
  float x = margin;
  // The shadow is black unless a box names its own colour, as the search box does.
  struct Box {
    float w, h, radius, border_width, shadow;
    Colour fill, border, shadow_colour = 0x000000;
  };
  const std::array<Box, 7> boxes = {{
      {120, 80, 0, 1, 0, 0x1c1c21, 0x34343d},
      {120, 80, 12, 1, 0, 0x202026, 0x34343d},
      {120, 80, 18, 1, 10, 0x17171b, 0x2a2a31, search_glow(theme)},  // the search box's glow
      {120, 80, 18, 2.5f, 0, 0x252230, accent_colour},
      {120, 40, 100, 1, 6, 0x2b2b33, 0x2b2b33},  // pill, fill == border: no border
      {120, 80, 24, 1, 16, 0xe8e8ee, 0xc2c2ce},
      {80, 80, 40, 1, 0, 0x34343d, 0x7b7b88},
  }};
  for (const Box& box : boxes) {
    canvas.rounded_rect({x, y + 10, box.w, box.h}, box.radius, box.fill, box.border,
                        box.border_width, box.shadow, box.shadow_colour);
    // x is the running left edge for the whole row. The seven boxes and their gaps take it from 20
    // to 1002, the five circles to 1132, which leaves the glow at 1162 still on the sheet.
    x += box.w + 26;
  }
  for (int k = 0; k < 5; ++k) {
    const float r = 3.0f + 3.0f * static_cast<float>(k);
    canvas.circle(x + r, y + 50, r, k % 2 ? accent_colour : 0xf8f8fb);
    x += 2 * r + 8;
  }
  canvas.glow(x + 30, y + 50, 14, accent_colour, 0.4f);
  canvas.glow(x + 30, y + 50, 6, 0xffffff, 0.23f);
}

void draw_rings(Canvas& canvas, float top) {
  heading(canvas, "Brand ring: five hues at sizes 16, 25 and 55 (with glow)", top);
  float y = top + 40;
  for (Theme theme : all_themes) {
    const float hue = theme_hue(theme);
    caption(canvas, theme_name(theme), margin, y + 36);
    draw_ring(canvas, margin + 100, y + 36, 16, hue, false);
    draw_ring(canvas, margin + 150, y + 36, 25, hue, false);
    draw_ring(canvas, margin + 240, y + 36, 55, hue, true);
    // The theme's own colours beside its mark.
    float sx = margin + 320;
    for (Colour c : {accent(theme), search_glow(theme), selected_swatch_fill(theme),
                     watch_party_hover(theme), swatch_light(theme), swatch_dark(theme)}) {
      // The swatch spans y + 22 to y + 50, so its middle lines up with the rings at y + 36.
      canvas.rounded_rect({sx, y + 22, 40, 28}, 6, c, c, 1, 0, 0);
      sx += 48;
    }
    // One row per theme; layout allows for five of them.
    y += 80;
  }
}

// Copies a whole canvas into `sheet` with its top-left corner at device pixel (x, y).
void paste(Canvas& sheet, const Canvas& part, std::uint32_t x, std::uint32_t y) {
  for (std::uint32_t row = 0; row < part.height && y + row < sheet.height; ++row) {
    // The inner min keeps the unsigned subtraction from wrapping when x lies beyond the right
    // edge; the count is then 0. A part that sticks out is cut at the right and bottom edges.
    const std::uint32_t count = std::min(part.width, sheet.width - std::min(x, sheet.width));
    // The row is widened before the multiplication so that the offset is not computed in 32 bits.
    std::copy_n(part.pixels.begin() + static_cast<std::ptrdiff_t>(row) * part.width, count,
                sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y + row) * sheet.width + x);
  }
}

void draw_strips(Canvas& sheet, float top) {
  heading(sheet, "Animated background, 1170 x 420, in each hue", top);
  const float s = sheet.scale;
  Canvas strip;
  WaveState state;
  float y = top + 40;
  for (Theme theme : all_themes) {
    caption(sheet, theme_name(theme), margin, y + 8);
    // The strip has the sheet's own scale, so paste can copy pixels one to one: at scale 2 it is
    // 2340 x 840 and goes to x = 40.
    strip.resize(static_cast<std::uint32_t>(std::lround(strip_width * s)),
                 static_cast<std::uint32_t>(std::lround(strip_height * s)), s);
    draw_waves(state, strip, 0, wave_time_start, theme_hue(theme));
    paste(sheet, strip, static_cast<std::uint32_t>(std::lround(margin * s)),
          static_cast<std::uint32_t>(std::lround((y + 20) * s)));
    y += strip_height + 30;
  }
}

std::optional<float> parse_scale(const std::string& text) {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number, so "2x" and an empty string are refused. The range test is
  // written as a negation because NaN fails both comparisons and is refused too.
  if (error != std::errc() || end != text.data() + text.size() || !(value >= 1 && value <= 4)) {
    return std::nullopt;
  }
  return value;
}

int run_sheet(const Args& args) {
  std::string out;
  float scale = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--scale" && i + 1 < args.size()) {
      // Steps past the value as well, so it is not taken for the output name; if the option is
      // repeated, the last one wins.
      const auto parsed = parse_scale(args[++i]);
      if (!parsed) {
        std::cerr << "lumarind-tool sheet: --scale takes a number from 1 to 4\n";
        return 2;
      }
      scale = *parsed;
    } else if (out.empty()) {
      out = args[i];
    } else {
      std::cerr << "usage: lumarind-tool sheet OUT.png [--scale S]\n";
      return 2;
    }
  }
  if (out.empty()) {
    std::cerr << "usage: lumarind-tool sheet OUT.png [--scale S]\n";
    return 2;
  }

  Canvas canvas;
  // The icon count is read from the canvas before it has a size, because the sheet's height
  // depends on it.
  const Layout l = layout(canvas.icon_sources.size());
  canvas.resize(static_cast<std::uint32_t>(std::lround(sheet_width * scale)),
                static_cast<std::uint32_t>(std::lround(l.height * scale)), scale);
  // The ground has to be laid before the sections, since it overwrites every pixel.
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), sheet_background);

  draw_icons(canvas, l.icons_top, accent(Theme::Violet));
  draw_text_samples(canvas, l.text_top);
  draw_shapes(canvas, l.shapes_top, Theme::Violet);
  draw_rings(canvas, l.rings_top);
  draw_strips(canvas, l.strips_top);

  if (!write_png(out, canvas)) {
    std::cerr << "lumarind-tool sheet: could not write " << out << '\n';
    return 1;
  }
  return 0;
}

const Register sheet_command("sheet", "OUT.png [--scale S]  render the renderer's test sheet",
                             run_sheet);

}  // namespace
}  // namespace lumarind::tool
