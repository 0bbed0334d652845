/*
 * Checks which environment variable decides the profile folder, using a system whose answers are
 * filled in by hand, so the real environment of the machine has no influence. Each case gives the
 * complete environment, and a variable it leaves out is unset.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/core.h"

namespace lumarind {
namespace {

struct FakeSystem final : System {
  // The transparent comparison lets find() take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> environment_values;
  std::optional<std::string> environment(std::string_view name) const override {
    const auto found = environment_values.find(name);
    if (found == environment_values.end()) return std::nullopt;
    return found->second;
  }
  // A fixed path makes the last resort predictable.
  std::filesystem::path temporary_folder() const override { return "/tmp/scratch"; }
  std::uint32_t process_id() const override { return 1; }
  bool client_area_animations() const override { return true; }
  PixelSize screen_size() const override { return {1920, 1080}; }
  float system_scale() const override { return 1.0f; }
  std::optional<std::string> first_argument() const override { return std::nullopt; }
};

TEST(ProfileFolder, ResolvesInOrderOfPrecedence) {
  struct Case {
    std::map<std::string, std::string, std::less<>> environment;
    std::string expected;
  };
#ifdef _WIN32
  // Windows has no data folder beyond LOCALAPPDATA: the temporary one follows.
  const std::string xdg = "/tmp/scratch/LumarindBrowserNative";
  // HOME is not used here either, so both cases end in the temporary folder.
  const std::string home = xdg;
#else
  const std::string xdg = "/xdg/LumarindBrowserNative";
  const std::string home = "/home/u/.local/share/LumarindBrowserNative";
#endif
  // The profile variable is taken as it stands, even when relative. The others name a data folder,
  // to which the application's own folder is appended.
  const Case cases[] = {
      {{{"LUMARIND_NATIVE_PROFILE", "rel/profile"}, {"LOCALAPPDATA", "/local"}}, "rel/profile"},
      {{{"LOCALAPPDATA", "/local"}, {"XDG_DATA_HOME", "/xdg"}}, "/local/LumarindBrowserNative"},
      {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, xdg},
      {{{"HOME", "/home/u"}}, home},
      // Empty values count as unset; a relative data folder is not valid.
      {{{"LUMARIND_NATIVE_PROFILE", ""}, {"LOCALAPPDATA", ""}, {"HOME", "/home/u"}}, home},
      {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, home},
      {{{"HOME", "relative"}}, "/tmp/scratch/LumarindBrowserNative"},
      {{}, "/tmp/scratch/LumarindBrowserNative"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.environment_values = c.environment;
    // Uses forward slashes on every platform, so the expected texts need no Windows variant.
    EXPECT_EQ(resolve_profile_folder(system).generic_string(), c.expected);
  }
}

}  // namespace
}  // namespace lumarind
