/*
 * Icons are kept as SVG text and turned into pixels only when first drawn. The Canvas constructor
 * fills icon_sources once; draw_icon then looks a name up there, renders its document to a
 * coverage mask on a cache miss, and blends the tint through that mask into the frame buffer. A
 * mask holds coverage without colour, so one entry per name and pixel size serves every tint. The
 * masks live in icon_masks, which Canvas::resize flushes. Embedded data that does not parse ends
 * in internal_error, while an unknown name draws nothing.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "embedded/embedded.h"
#include "html/escape.h"
#include "invariant/invariant.h"
#include "raster/canvas.h"
#include "raster/svg.h"

LUMARIND_EMBEDDED(icon_table)
LUMARIND_EMBEDDED(logo_kova)
LUMARIND_EMBEDDED(logo_youtube)
LUMARIND_EMBEDDED(logo_spotify)
LUMARIND_EMBEDDED(logo_github)

namespace lumarind {

namespace {

// The icon data ships inside the program; if it does not parse, the build is
// broken and there is nothing sensible to draw.
[[noreturn]] void broken_icon_data(std::string_view what, std::string_view name) {
  internal_error(std::string(what) + " '" + std::string(name) + "'");
}

// The view borrows the bytes and takes its length from the span, so no terminator is needed.
std::string_view text_of(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Shortest decimal that reads back as the same double ("1.65", "2", "3.2").
std::string shortest_decimal(double value) {
  // The shortest form of a double needs at most 24 characters, so 32 are enough.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), result.ptr};
}

std::string icon_document(std::string_view path_data, double stroke_width) {
  std::string doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"white\" stroke-width=\"";
  doc += shortest_decimal(stroke_width);
  doc += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"";
  // The path data lands inside a quoted attribute, where a raw quote would end it early.
  doc += html::escape(path_data);
  doc += "\"/></svg>";
  return doc;
}

// weight_of(o / 255) for every mask byte, so a tinted copy needs no float.
const std::array<std::uint32_t, 256>& coverage_weights() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::size_t o = 0; o < t.size(); ++o) {
      // Full coverage must reach weight 256, not 255, for mix to replace the pixel entirely: 255
      // gives 256, 128 gives 129, 0 gives 0.
      t[o] = weight_of(static_cast<float>(o) / 255.0f);
    }
    return t;
  }();
  return table;
}

// Round half away from zero, saturated to the int64 range (NaN gives 0).
std::int64_t round_to_int(float value) {
  if (!(value == value)) return 0;
  // Just below 2^63, so the cast stays defined, with room left for draw_icon to negate the result
  // or subtract it from a buffer size without overflow.
  constexpr float limit = 9.2e18f;
  return static_cast<std::int64_t>(std::round(std::clamp(value, -limit, limit)));
}

// Masks above this side are not drawn: no chrome icon comes near it, and a
// wild size must not allocate gigabytes.
constexpr std::size_t max_icon_side = 2048;

}  // namespace

double icon_stroke_width(std::string_view name) {
  if (name == "go") return 2;
  if (name == "dots") return 3.2;
  return 1.65;
}

IconSources build_icon_sources() {
  IconSources sources;
  // With exceptions off, a syntax error yields a discarded value, which is not an object, so the
  // one check below covers both cases.
  const auto table = nlohmann::json::parse(text_of(embedded::icon_table), nullptr, false);
  if (!table.is_object()) broken_icon_data("the icon table cannot be parsed", "icons.json");
  for (const auto& [name, value] : table.items()) {
    if (!value.is_string()) broken_icon_data("icon table entry is not path data", name);
    sources.emplace(name, icon_document(value.get<std::string>(), icon_stroke_width(name)));
  }
  // Logos are complete documents and skip icon_document. emplace keeps an existing entry, so a
  // table icon of the same name would win.
  sources.emplace("kova", text_of(embedded::logo_kova));
  sources.emplace("spotify", text_of(embedded::logo_spotify));
  sources.emplace("youtube", text_of(embedded::logo_youtube));
  sources.emplace("github", text_of(embedded::logo_github));
  return sources;
}

std::optional<std::vector<std::uint8_t>> render_icon_mask(std::string_view document,
                                                          std::size_t n) {
  const svg::ParseResult parsed = svg::parse(document);
  if (!parsed.document) return std::nullopt;
  const svg::Document& doc = *parsed.document;
  const std::size_t side = 4 * n;
  // The longer side fills the square and the shorter one is centred: a 48 x 24 document at n = 24
  // gets side 96, k = 2 and a vertical offset of 24.
  const double k = static_cast<double>(side) / std::max(doc.width, doc.height);
  const svg::Transform fit{k,
                           0,
                           0,
                           k,
                           (static_cast<double>(side) - k * doc.width) / 2,
                           (static_cast<double>(side) - k * doc.height) / 2};
  const svg::AlphaImage image = svg::render(doc, fit, side, side);
  std::vector<std::uint8_t> mask(n * n, 0);
  // The loops below index by side, so an image of any other size gives a blank mask instead.
  if (image.alpha.size() != side * side) return mask;
  for (std::size_t y = 0; y < n; ++y) {
    for (std::size_t x = 0; x < n; ++x) {
      std::uint32_t sum = 0;
      for (std::size_t j = 0; j < 4; ++j) {
        const std::uint8_t* row = &image.alpha[(4 * y + j) * side + 4 * x];
        sum += std::uint32_t{row[0]} + row[1] + row[2] + row[3];
      }
      // Adding 8 rounds the mean of 16 samples to nearest; the largest sum, 4080, still gives 255.
      mask[y * n + x] = static_cast<std::uint8_t>((sum + 8) >> 4);
    }
  }
  return mask;
}

void Canvas::draw_icon(std::string_view name, float cx, float cy, float size, Colour colour) {
  const auto source = icon_sources.find(name);
  if (source == icon_sources.end()) return;  // not one of ours: nothing to draw
  const std::int64_t rounded = round_to_int(size * scale);
  // Clamping before the unsigned cast keeps a negative size from becoming huge; zero, negative and
  // NaN sizes all draw at 2 pixels.
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(2, rounded));
  if (n > max_icon_side) return;

  IconMaskKey key{std::string(name), n};
  auto found = icon_masks.find(key);
  if (found == icon_masks.end()) {
    auto mask = render_icon_mask(source->second, n);
    if (!mask) broken_icon_data("an icon document cannot be parsed", name);
    found = icon_masks.emplace(std::move(key), std::move(*mask)).first;
  }
  const std::vector<std::uint8_t>& mask = found->second;

  const float half = static_cast<float>(n) * 0.5f;
  const std::int64_t x0 = round_to_int(cx * scale - half);
  const std::int64_t y0 = round_to_int(cy * scale - half);
  const auto side = static_cast<std::int64_t>(n);
  // The part of the mask that lands inside the buffer.
  const std::int64_t first_x = std::max<std::int64_t>(0, -x0);
  // With y0 = -5 the first five mask rows are skipped. An icon wholly outside gets last <= first,
  // so the loops never run.
  const std::int64_t first_y = std::max<std::int64_t>(0, -y0);
  const std::int64_t last_x = std::min<std::int64_t>(side, std::int64_t{width} - x0);
  const std::int64_t last_y = std::min<std::int64_t>(side, std::int64_t{height} - y0);
  const auto& weights = coverage_weights();
  colour &= 0xFFFFFF;
  for (std::int64_t y = first_y; y < last_y; ++y) {
    const std::uint8_t* row = &mask[static_cast<std::size_t>(y * side)];
    const std::int64_t line = (y0 + y) * std::int64_t{width} + x0;
    for (std::int64_t x = first_x; x < last_x; ++x) {
      const std::uint8_t o = row[x];
      if (o == 0) continue;
      Colour& pixel = pixels[static_cast<std::size_t>(line + x)];
      pixel = mix(colour, pixel, weights[o]);
    }
  }
}

}  // namespace lumarind
