// What every preferences record must satisfy, however it was made.
#pragma once

#include <cstdlib>
#include <string>

#include "preferences/preferences.h"
#include "utf8/utf8.h"

namespace lumarind::fuzz {

inline void check_preferences(const Preferences& loaded) {
  const auto check = [](bool condition) {
    if (!condition) std::abort();
  };
  check(loaded.theme < theme_count && loaded.orbit <= max_orbit_score);
  check(loaded.links.size() <= max_shortcuts);
  check(utf8::count_scalars(loaded.notes) <= max_notes_chars);
  for (const Shortcut& shortcut : loaded.links)
    check(make_shortcut(shortcut.name, shortcut.address) == shortcut);
  // Saved and loaded again they are the same, and save to the same bytes.
  const std::string text = serialize_preferences(loaded);
  const Preferences again = parse_preferences(text);
  check(again == loaded);
  check(serialize_preferences(again) == text);
}

}  // namespace lumarind::fuzz
