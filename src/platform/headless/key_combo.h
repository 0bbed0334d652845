// Keys with their modifiers, as scripts and tests name them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace lumarind {

// Modifier keys held during an injected key.
struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

struct KeyCombo {
  Key key = Key::None;
  KeyModifiers modifiers;
};

// Parses "ctrl+shift+t", "alt+left", "f5", "comma", "9"... into a key and
// its modifiers; none for an unknown name.
std::optional<KeyCombo> parse_key_combo(std::string_view text);

}  // namespace lumarind
