// `lumarind-tool icon SIZE OUT.png`: the program's icon at SIZE x SIZE pixels
// with its transparency, as installed into the desktop's icon theme.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "command.h"
#include "png/png.h"
#include "ring/ring.h"
#include "ui/theme.h"

namespace lumarind::tool {
namespace {

// A whole number of pixels from 1 up to the largest mark the renderer builds.
std::optional<std::size_t> parse_side(const std::string& text) {
  std::size_t side = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (side == 0 || side > ring_sprite_max_side) return std::nullopt;
  return side;
}

int run_icon(const Args& args) {
  if (args.size() != 2) {
    std::cerr << "usage: lumarind-tool icon SIZE OUT.png\n";
    return 2;
  }
  const auto side = parse_side(args[0]);
  if (!side) {
    std::cerr << "lumarind-tool icon: SIZE takes a whole number from 1 to " << ring_sprite_max_side
              << '\n';
    return 2;
  }
  const auto pixels = brand_icon(*side);
  const auto n = static_cast<std::uint32_t>(*side);
  if (!write_png(args[1], pixels, n, n, PngPixels::Argb)) {
    std::cerr << "lumarind-tool icon: could not write " << args[1] << '\n';
    return 1;
  }
  return 0;
}

const Register icon_command("icon", "SIZE OUT.png  write the program's icon at SIZE x SIZE pixels",
                            run_icon);

}  // namespace
}  // namespace lumarind::tool
