// Any bytes in shell-v1.json load to valid preferences that save and load back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "utf8/utf8.h"
#include "preferences/preferences.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumarind;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Preferences loaded = parse_preferences(bytes);
  check(loaded.theme < theme_count && loaded.orbit <= max_orbit_score);
  check(loaded.links.size() <= max_shortcuts);
  check(utf8::count_scalars(loaded.notes) <= max_notes_chars);
  for (const Shortcut& shortcut : loaded.links)
    check(make_shortcut(shortcut.name, shortcut.address) == shortcut);
  const std::string text = serialize_preferences(loaded);
  const Preferences again = parse_preferences(text);
  check(again == loaded);
  check(serialize_preferences(again) == text);
  return 0;
}
