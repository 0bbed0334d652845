/*
 * Reads a key combination from left to right, cutting at each plus sign and lower-casing each
 * part. Modifiers may stand in any order, before or after the one ordinary key, which is looked up
 * by name, then as a letter, digit or function key. An unknown part rejects the whole text.
 */
#include "platform/headless/key_combo.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace lumarind {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<KeyCombo> parse_key_combo(std::string_view text) {
  KeyCombo combo;
  bool have_key = false;
  Key last_modifier = Key::None;
  while (!text.empty()) {
    const std::size_t plus = text.find('+');
    const std::string part = lower_ascii(text.substr(0, plus));
    text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus + 1);
    // The loop would take the empty rest for a normal end. An empty part elsewhere, as in "+a",
    // matches no key and fails below.
    if (plus != std::string_view::npos && text.empty()) return std::nullopt;  // "ctrl+"
    if (part == "ctrl" || part == "control") {
      combo.modifiers.ctrl = true;
      last_modifier = Key::Control;
      continue;
    }
    if (part == "shift") {
      combo.modifiers.shift = true;
      last_modifier = Key::Shift;
      continue;
    }
    if (part == "alt") {
      combo.modifiers.alt = true;
      last_modifier = Key::Menu;
      continue;
    }
    // A second ordinary key, as in "a+b", is refused.
    if (have_key) return std::nullopt;
    static const std::map<std::string, Key, std::less<>> named = {
        {"tab", Key::Tab},        {"enter", Key::Return},   {"return", Key::Return},
        {"escape", Key::Escape},  {"esc", Key::Escape},     {"space", Key::Space},
        {"up", Key::Up},          {"down", Key::Down},      {"left", Key::Left},
        {"right", Key::Right},    {"home", Key::Home},      {"end", Key::End},
        {"comma", Key::OemComma}, {"backspace", Key::Back}, {"delete", Key::Delete},
        {"pageup", Key::Prior},   {"pagedown", Key::Next},
    };
    if (const auto it = named.find(part); it != named.end()) {
      combo.key = it->second;
    } else if (part.size() == 1 && part[0] >= 'a' && part[0] <= 'z') {
      combo.key = letter_key(static_cast<char>(part[0] - 'a' + 'A'));
    } else if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') {
      combo.key = digit_key(part[0] - '0');
    } else if (part.size() >= 2 && part[0] == 'f' &&
               std::all_of(part.begin() + 1, part.end(),
                           [](char c) { return c >= '0' && c <= '9'; }) &&
               part.size() <= 3) {
      // At most two digits get here, so stoi cannot overflow.
      const int n = std::stoi(part.substr(1));
      if (n < 1 || n > 24) return std::nullopt;
      // Relies on the function keys being consecutive in Key: "f5" is F1 + 4.
      combo.key = static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
    } else {
      return std::nullopt;
    }
    have_key = true;
  }
  if (!have_key) {
    // Modifiers alone: the last one named is the key pressed.
    if (last_modifier == Key::None) return std::nullopt;
    // "ctrl+shift" becomes Shift with ctrl set. Its own flag is cleared so that press_key does not
    // press it twice.
    combo.key = last_modifier;
    KeyModifiers& m = combo.modifiers;
    (last_modifier == Key::Menu ? m.alt : last_modifier == Key::Shift ? m.shift : m.ctrl) = false;
  }
  return combo;
}

}  // namespace lumarind
