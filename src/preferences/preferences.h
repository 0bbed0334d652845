// The user's settings and home-page shortcuts, kept in shell-v1.json in the
// profile folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"

namespace lumarind {

inline constexpr std::string_view preferences_file_name = "shell-v1.json";
inline constexpr std::string_view preferences_temp_prefix = "shell-";
inline constexpr std::size_t max_preferences_bytes = 1'048'576;

inline constexpr std::size_t max_shortcuts = 100;
inline constexpr std::size_t max_shortcut_name_chars = 32;
inline constexpr std::size_t max_shortcut_address_bytes = 2048;
inline constexpr std::size_t max_notes_chars = 32'000;
inline constexpr std::uint32_t max_orbit_score = 99'999;

// Number of colour themes; the stored theme is an index below it.
inline constexpr std::uint32_t theme_count = 5;

// One home-page tile.
struct Shortcut {
  std::string name;     // 1 to 32 characters, trimmed, no control characters
  std::string address;  // an https address as the URL parser serializes it
  bool operator==(const Shortcut&) const = default;
};

// Trims both texts and checks them; the address gets "https://" when it has no
// scheme and is kept in its normalized form. Nothing when refused.
std::optional<Shortcut> make_shortcut(std::string_view name, std::string_view address);

// KOVA, YouTube, Spotify and GitHub, each made with make_shortcut.
std::vector<Shortcut> default_shortcuts();

struct Preferences {
  std::vector<Shortcut> links = default_shortcuts();
  std::string notes;
  std::uint32_t theme = 0;  // theme index, 0 to theme_count - 1
  std::uint32_t orbit = 0;  // best Orbit score
  bool motion = true;       // whether the background may move
  bool operator==(const Preferences&) const = default;
};

// Never fails: a missing, oversized or damaged file gives the defaults, a bad
// key the default of its field.
Preferences load_preferences(const std::filesystem::path& profile);

// Writes the whole record atomically; the old file stays when this fails.
files::WriteOutcome save_preferences(const std::filesystem::path& profile,
                                     const Preferences& preferences);

// The loader's reading of the file's bytes.
Preferences parse_preferences(std::string_view bytes);

// The file's content: compact JSON, keys "links", "motion", "notes", "orbit",
// "theme" in this order, no byte-order mark, no trailing newline.
std::string serialize_preferences(const Preferences& preferences);

}  // namespace lumarind
