// Until the desktop window exists, the program paints its home page once and
// leaves the picture in the temporary folder.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "config/build_settings.h"
#include "raster/png.h"
#include "state/app_state.h"
#include "ui/frame.h"

namespace {

constexpr std::uint32_t home_width = 1170;
constexpr std::uint32_t home_height = 800;

lumarind::Instant monotonic_now() {
  return lumarind::Instant{std::chrono::duration_cast<lumarind::Duration>(
      std::chrono::steady_clock::now().time_since_epoch())};
}

lumarind::LocalTime local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &now);
#else
  localtime_r(&now, &parts);
#endif
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

// Writes to a fresh file of an unguessable name: the temporary folder is
// shared, so an existing file or link there is never followed or replaced.
std::optional<std::filesystem::path> write_fresh_png(const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::filesystem::path path =
        folder / ("lumarind-home-" + std::to_string(random()) + ".png");
    std::FILE* file = std::fopen(path.string().c_str(), "wbx");
    if (file == nullptr) continue;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return path;
    std::filesystem::remove(path, error);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int main() {
  auto state = std::make_unique<lumarind::AppState>();
  const lumarind::Instant now = monotonic_now();
  state->frame_tick = now;
  state->waves_tick = now;
  state->panel_opened_at = now;
  state->motion_enabled = false;  // one still picture: every animation at its target
  lumarind::paint_frame(*state, home_width, home_height, 1.0f, now, local_now());

  const auto bytes =
      lumarind::encode_png(state->canvas.pixels, state->canvas.width, state->canvas.height);
  const auto path = bytes ? write_fresh_png(*bytes) : std::nullopt;
  if (!path) {
    std::cerr << lumarind::config::program_name << ": could not write the home page picture\n";
    return 1;
  }
  std::cout << path->string() << '\n';
  return 0;
}
