// PNG encoding and decoding of 32-bit pixel buffers (tools, tests, benchmarks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "raster/canvas.h"

namespace lumarind {

// How a 32-bit pixel is read and written: `Rgb` is 0x00RRGGBB, opaque (the top
// byte is ignored, alpha in a file is dropped); `Argb` is 0xAARRGGBB with
// straight (not premultiplied) alpha.
enum class PngPixels { Rgb, Argb };

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // rows top to bottom
};

// An 8-bit RGB (or, for `Argb`, RGBA) PNG of `pixels` (width x height, rows
// top to bottom); nothing when the size does not match or the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint32_t> pixels,
                                                    std::uint32_t width, std::uint32_t height,
                                                    PngPixels format = PngPixels::Rgb);

// Writes the PNG to `path`; false on any failure.
bool write_png(const std::string& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
               std::uint32_t height, PngPixels format = PngPixels::Rgb);
bool write_png(const std::string& path, const Canvas& canvas);

// Decodes any PNG into pixels of `format`; nothing on damaged data.
std::optional<Image> decode_png(std::span<const std::uint8_t> data,
                                PngPixels format = PngPixels::Rgb);

}  // namespace lumarind
