/*
 * Converts between 0x00RRGGBB pixels and 8-bit RGB PNG data with libpng's simplified API. Encoding
 * and decoding report failure as an empty optional, write_png() as false, and each failure path
 * after a libpng call frees the png_image first. write_png() adds the file step on top of
 * encode_png().
 */
#include "raster/png.h"

#include <png.h>

#include <fstream>
#include <limits>

namespace lumarind {

namespace {
// 2^26 pixels, for example 8192 x 8192, which already takes 192 MiB as RGB bytes.
constexpr std::size_t max_decoded_pixels = std::size_t{1} << 26;
}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint32_t> pixels,
                                                    std::uint32_t width, std::uint32_t height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (width == 0 || height == 0 || pixels.size() != count) return std::nullopt;
  // PNG rows are limited to 2^31 - 1 bytes.
  if (static_cast<std::size_t>(width) * 3 > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }

  std::vector<std::uint8_t> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng just computes the size; the second call writes the data. The row
  // stride of 0 means tightly packed rows, as rgb is laid out.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

bool write_png(const std::string& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
               std::uint32_t height) {
  // Encoding comes before opening, because opening truncates: pixels that cannot be encoded leave
  // an existing file as it was.
  const auto data = encode_png(pixels, width, height);
  if (!data) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
  // Closing flushes the buffered bytes, so a full disk may show up here; the stream state is
  // tested afterwards for that reason.
  file.close();
  return static_cast<bool>(file);
}

bool write_png(const std::string& path, const Canvas& canvas) {
  return write_png(path, canvas.pixels, canvas.width, canvas.height);
}

std::optional<Image> decode_png(std::span<const std::uint8_t> data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGB;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  // A header can claim any size; refuse what no tool of ours would make.
  if (count > max_decoded_pixels) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // No background colour is given, so libpng composites transparent pixels onto what the buffer
  // holds; its zero bytes make that black.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                    static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  }
  return out;
}

}  // namespace lumarind
