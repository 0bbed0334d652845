// PNG encoding and decoding of 0x00RRGGBB pixel buffers (tools and tests).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "raster/canvas.h"

namespace lumarind {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};

// An 8-bit RGB PNG of `pixels` (width x height, rows top to bottom); nothing
// when the size does not match or the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint32_t> pixels,
                                                    std::uint32_t width, std::uint32_t height);

// Writes the PNG to `path`; false on any failure.
bool write_png(const std::string& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
               std::uint32_t height);
bool write_png(const std::string& path, const Canvas& canvas);

// Decodes any PNG to opaque 0x00RRGGBB pixels (alpha is dropped); nothing on
// damaged data.
std::optional<Image> decode_png(std::span<const std::uint8_t> data);

}  // namespace lumarind
