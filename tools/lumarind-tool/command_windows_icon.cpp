// `lumarind-tool windows-icon OUT.ico`: the program's icon as a Windows icon file, its
// images drawn by our renderer (brand_icon) at every size the window class
// and the shell ask for, 32 bits per pixel with alpha.
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "ui/theme.h"

namespace lumarind::tool {
namespace {

constexpr std::array<std::uint32_t, 7> icon_sizes = {16, 24, 32, 48, 64, 96, 128};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One image as the icon format stores it: a BITMAPINFOHEADER of twice the
// height, the BGRA rows bottom-up, then an all-clear AND mask (the alpha
// channel decides), its rows padded to 32 bits.
std::vector<std::uint8_t> icon_image(std::uint32_t n, const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> out;
  const std::uint32_t mask_row = (n + 31) / 32 * 4;
  put32(out, 40);
  put32(out, n);
  put32(out, n * 2);
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, n * n * 4 + mask_row * n);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (std::uint32_t row = n; row-- > 0;) {
    for (std::uint32_t x = 0; x < n; ++x) put32(out, argb[row * n + x]);  // B, G, R, A in memory
  }
  out.insert(out.end(), static_cast<std::size_t>(mask_row) * n, 0);
  return out;
}

std::vector<std::uint8_t> icon_file() {
  std::vector<std::vector<std::uint8_t>> images;
  for (std::uint32_t n : icon_sizes) images.push_back(icon_image(n, brand_icon(n)));
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);  // an icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::uint32_t n = icon_sizes[i];
    out.push_back(static_cast<std::uint8_t>(n >= 256 ? 0 : n));
    out.push_back(static_cast<std::uint8_t>(n >= 256 ? 0 : n));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

int run(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarind-tool windows-icon OUT.ico\n";
    return 2;
  }
  const std::vector<std::uint8_t> bytes = icon_file();
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "lumarind-tool windows-icon: could not write " << args[0] << '\n';
    return 1;
  }
  return 0;
}

const Register windows_icon_command(
    "windows-icon", "OUT.ico  write the program's icon in every size, for the Windows build", run);

}  // namespace
}  // namespace lumarind::tool
