// `lumarind-tool home`: the browser's own start-up on the in-memory platform
// with the user's profile, its home page painted to a new PNG in the
// temporary folder, whose path is printed. A picture without a window.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "command.h"
#include "core/core.h"
#include "platform/headless/headless.h"
#include "raster/png.h"

namespace lumarind::tool {
namespace {

constexpr std::uint32_t home_width = 1170;
constexpr std::uint32_t home_height = 800;

LocalTime local_now() {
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

int run_home(const Args& args) {
  if (!args.empty()) {
    std::cerr << "usage: lumarind-tool home\n";
    return 2;
  }
  // The profile from the environment, its preferences and bookmarks, the
  // window and its home tab, as the browser starts.
  HeadlessConfig config;
  for (const char* name :
       {"LUMARIND_NATIVE_PROFILE", "LOCALAPPDATA", "LUMARIND_SMOKE", "XDG_DATA_HOME", "HOME"}) {
    if (const char* value = std::getenv(name)) config.environment.emplace(name, value);
  }
  std::error_code error;
  config.temporary_folder = std::filesystem::temp_directory_path(error);
  config.client_size = PixelSize{home_width, home_height};
  config.window_scale = 1.0f;
  config.start_local_time = local_now();
  HeadlessPlatform platform(config);
  auto session = Session::start(platform);
  if (!session) {
    std::cerr << "lumarind-tool home: could not start\n";
    return 1;
  }
  // Let the panel fade, the dock and the tiles settle before the picture.
  platform.advance(std::chrono::seconds(1));
  platform.force_paint();
  const auto size = platform.last_frame_size();
  const auto bytes = encode_png(platform.last_frame(), size.width, size.height);
  session->finish();

  const auto path = bytes ? write_fresh_png(*bytes) : std::nullopt;
  if (!path) {
    std::cerr << "lumarind-tool home: could not write the home page picture\n";
    return 1;
  }
  std::cout << path->string() << '\n';
  return 0;
}

const Register home_command("home",
                            " paint the home page of your profile to a new PNG, print its path",
                            run_home);

}  // namespace
}  // namespace lumarind::tool
