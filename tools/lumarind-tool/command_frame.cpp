// `lumarind-tool frame PROFILE OUT.ppm WIDTH HEIGHT SCALE [SETTING...]`: paints
// the frame the browser would show for a profile and a described state, so a
// screenshot of the real window can be compared with it. Writes the pixels as
// a binary PPM and prints the frame's hit regions and text-field slots.
//
// Settings, in any order: tab=TITLE<TAB>ADDRESS (repeatable; none gives one
// home tab), active=N, address=TEXT (the address bar's text), panel=NAME,
// track=NAME, length=MS, position=MS, playing=1, kova=1, notice=TEXT (a notice
// just raised), focused=N (text field N has the keyboard focus),
// time=YEAR-MONTH-DAY-WEEKDAY-HOUR-MINUTE-SECOND (the home page's clock).
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "command.h"
#include "state/app_state.h"
#include "state/command.h"
#include "ui/frame.h"

namespace lumarind::tool {
namespace {

// The painter's clocks all read this instant; the panel is long open.
const Instant frame_now = Instant{} + std::chrono::seconds(1000);

// Reads a number only if it fills the whole text. "12" gives 12, while "", "12px", " 12" and a
// value too large for the type give nothing; so does "-1" for an unsigned type.
template <typename Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads seven numbers separated by dashes, so "2025-3-4-2-9-5-0" fills year to second in that
// order. If there are fewer, the text runs out, the next part is empty and number() refuses it. A
// minus sign cannot occur, since it is taken as a separator.
std::optional<LocalTime> parse_time(std::string_view text) {
  int parts[7] = {};
  for (int& part : parts) {
    const std::size_t dash = text.find('-');
    const auto value = number<int>(text.substr(0, dash));
    if (!value) return std::nullopt;
    part = *value;
    text = dash == std::string_view::npos ? std::string_view{} : text.substr(dash + 1);
  }
  return LocalTime{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
}

// Applies one key=value setting; false when it is not understood.
bool apply(AppState& state, bool& tabs_given, std::string_view setting) {
  const std::size_t equals = setting.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = setting.substr(0, equals);
  const std::string_view value = setting.substr(equals + 1);
  if (key == "tab") {
    const std::size_t tab = value.find('\t');
    if (tab == std::string_view::npos) return false;
    if (!tabs_given) state.tabs.clear();
    tabs_given = true;
    TabInfo info;
    info.title = value.substr(0, tab);
    info.address = value.substr(tab + 1);
    state.tabs.push_back(info);
    return true;
  }
  if (key == "address") {
    state.field_texts[address_field] = value;
    return true;
  }
  if (key == "track") {
    state.track_name = value;
    return true;
  }
  if (key == "notice") {
    state.notice = Notice{frame_now, std::string(value)};
    return true;
  }
  if (key == "panel") {
    const auto command = parse_command("OpenPanel:" + std::string(value));
    if (!command) return false;
    state.panel = command->panel;
    return true;
  }
  if (key == "playing" || key == "kova") {
    (key == "playing" ? state.playing : state.kova_mode) = value == "1";
    return true;
  }
  if (key == "active" || key == "length" || key == "position" || key == "focused") {
    const auto n = number<std::uint32_t>(value);
    if (!n) return false;
    if (key == "focused") {
      if (*n >= field_count) return false;
      state.focused_field = *n;
    }
    if (key == "active") state.active_tab = *n;
    if (key == "length") state.track_length_ms = *n;
    if (key == "position") state.track_position_ms = *n;
    return true;
  }
  return false;
}

// Writes three bytes for each pixel, red, green and blue from the low 24 bits: 0x070708 becomes 07
// 07 08. The top byte is dropped, as PPM has no place for it.
bool write_ppm(const std::string& path, const Canvas& canvas) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fprintf(file, "P6\n%u %u\n255\n", canvas.width, canvas.height) > 0;
  for (std::size_t i = 0; ok && i < canvas.pixels.size(); ++i) {
    const std::uint32_t p = canvas.pixels[i];
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                  static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    ok = std::fwrite(rgb, 1, 3, file) == 3;
  }
  // fclose comes first in the test so that the file is closed even after a failed write. It can
  // also be the first call to report an error, because buffered bytes may reach the disk only
  // then.
  return std::fclose(file) == 0 && ok;
}

// Needs a painted state, as it prints the regions and slots recorded there. A field without a slot
// is skipped, but the others keep their own index in the output.
void print_layout(const AppState& state) {
  for (const HitRegion& region : state.hit_regions) {
    std::cout << "region " << describe(region.command) << ' ' << region.x << ' ' << region.y << ' '
              << region.width << ' ' << region.height << '\n';
  }
  for (std::size_t i = 0; i < field_count; ++i) {
    if (const auto& slot = state.field_slots[i]) {
      std::cout << "field " << i << ' ' << slot->x << ' ' << slot->y << ' ' << slot->w << ' '
                << slot->h << '\n';
    }
  }
}

int run_frame(const Args& args) {
  const auto usage = [] {
    std::cerr << "usage: lumarind-tool frame PROFILE OUT.ppm WIDTH HEIGHT SCALE [SETTING...]\n";
    return 2;
  };
  if (args.size() < 5) return usage();
  const auto width = number<std::uint32_t>(args[2]);
  const auto height = number<std::uint32_t>(args[3]);
  const auto scale = number<float>(args[4]);
  // Written as !(scale > 0) so that NaN, which from_chars accepts as text, is refused along with
  // zero and negative values.
  if (!width || !height || !scale || *width == 0 || *height == 0 || !(*scale > 0)) return usage();

  AppState state;
  // The profile is loaded before the settings are read, so that a setting overrides what was
  // saved.
  load_persisted(state, std::filesystem::path(args[0]), true);
  // With the last ticks equal to the painted instant, no time has passed for the animations to
  // advance by.
  state.frame_tick = state.waves_tick = frame_now;
  state.panel_opened_at = frame_now - std::chrono::seconds(2);
  LocalTime local;
  bool tabs_given = false;
  for (std::size_t i = 5; i < args.size(); ++i) {
    // The time is handled here and not in apply because it is an argument of paint_frame and no
    // part of AppState. Without this setting the machine's clock is still not read, so a run can
    // be repeated.
    if (args[i].starts_with("time=")) {
      const auto time = parse_time(std::string_view(args[i]).substr(5));
      if (!time) return usage();
      local = *time;
    } else if (!apply(state, tabs_given, args[i])) {
      std::cerr << "lumarind-tool frame: unknown setting " << args[i] << '\n';
      return 2;
    }
  }
  paint_frame(state, *width, *height, *scale, frame_now, local);
  // Status 1 means the file could not be written; bad arguments give 2. The layout is printed only
  // after the image was written.
  if (!write_ppm(args[1], state.canvas)) {
    std::cerr << "lumarind-tool frame: could not write " << args[1] << '\n';
    return 1;
  }
  print_layout(state);
  return 0;
}

const Register frame_command(
    "frame",
    "PROFILE OUT.ppm WIDTH HEIGHT SCALE [SETTING...]  paint one state as a PPM, print its layout",
    run_frame);

}  // namespace
}  // namespace lumarind::tool
