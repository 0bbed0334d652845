/*
 * Turns 32-bit pixel buffers into PNG bytes and back through libpng's simplified API. Both
 * directions pass through a packed byte buffer of three or four bytes a pixel; libpng_format and
 * channels must agree on that layout, since one tells libpng what the other makes the loops step
 * over. Writing to a path encodes in memory first, so a failed encode never opens the file.
 */
#include "png/png.h"

#include <png.h>

#include <fstream>
#include <limits>

namespace lumarind {

namespace {

// 2^26 pixels, for example 8192 x 8192. The limit is on the product, so a long thin image may
// pass. At the limit, Argb takes 256 MiB of bytes and as much again for the pixels.
constexpr std::size_t max_decoded_pixels = std::size_t{1} << 26;

std::uint32_t libpng_format(PngPixels format) {
  return format == PngPixels::Argb ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
}

std::size_t channels(PngPixels format) { return format == PngPixels::Argb ? 4 : 3; }

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint32_t> pixels,
                                                    std::uint32_t width, std::uint32_t height,
                                                    PngPixels format) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // The loop below reads exactly count pixels, so a buffer of another length is refused, even a
  // longer one.
  if (width == 0 || height == 0 || pixels.size() != count) return std::nullopt;
  const std::size_t step = channels(format);
  // PNG rows are limited to 2^31 - 1 bytes.
  if (static_cast<std::size_t>(width) * step > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }

  std::vector<std::uint8_t> bytes(count * step);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* out = &bytes[step * i];
    // Shifts give the order R, G, B, A on any byte order of the machine: 0x80FF4020 becomes FF 40
    // 20, then 80 for Argb.
    out[0] = static_cast<std::uint8_t>(pixels[i] >> 16);
    out[1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    out[2] = static_cast<std::uint8_t>(pixels[i]);
    if (step == 4) out[3] = static_cast<std::uint8_t>(pixels[i] >> 24);
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = libpng_format(format);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the encoded size; the second call then encodes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

bool write_png(const std::string& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
               std::uint32_t height, PngPixels format) {
  const auto data = encode_png(pixels, width, height, format);
  if (!data) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
  // Closing flushes what is still buffered, so a late write error shows in the stream state tested
  // next.
  file.close();
  return static_cast<bool>(file);
}

bool write_png(const std::string& path, const Canvas& canvas) {
  return write_png(path, canvas.pixels, canvas.width, canvas.height);
}

std::optional<Image> decode_png(std::span<const std::uint8_t> data, PngPixels format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Reading the header filled in the file's own format. Overwriting it asks libpng to convert, and
  // must happen before PNG_IMAGE_SIZE, which depends on it.
  image.format = libpng_format(format);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  // A header can claim any size; refuse what no tool of ours would make.
  if (count > max_decoded_pixels) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  const std::size_t step = channels(format);
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = &bytes[step * i];
    const std::uint32_t alpha = step == 4 ? std::uint32_t{in[3]} << 24 : 0;
    out.pixels[i] = alpha | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  }
  return out;
}

}  // namespace lumarind
