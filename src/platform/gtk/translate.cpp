/*
 * Converts key values, modifier masks, scroll deltas, scales, file patterns and text positions
 * between GDK's terms and the seam's. Apart from the wheel accumulator, which carries a remainder
 * from one delta to the next, the functions keep no state. A key value is turned into a Key first,
 * and that Key is what the key-state and browser-command lookups switch on. The functions that
 * measure text walk the UTF-8 from the front and share one rule for a character's UTF-16 width, so
 * their results agree only when the caller passes the same crlf.
 */
#include "platform/gtk/translate.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>

#include "utf8/utf8.h"

namespace lumarind::gtk {

namespace {

struct KeyPair {
  std::uint32_t keyval;
  Key key;
};

constexpr Key vk(std::uint16_t code) { return static_cast<Key>(code); }

// Keys whose virtual key is not a letter, a digit or a function key.
constexpr KeyPair key_table[] = {
    {GDK_KEY_BackSpace, Key::Back},
    {GDK_KEY_Tab, Key::Tab},
    {GDK_KEY_ISO_Left_Tab, Key::Tab},
    {GDK_KEY_KP_Tab, Key::Tab},
    {GDK_KEY_Return, Key::Return},
    {GDK_KEY_KP_Enter, Key::Return},
    {GDK_KEY_ISO_Enter, Key::Return},
    {GDK_KEY_Shift_L, Key::Shift},
    {GDK_KEY_Shift_R, Key::Shift},
    {GDK_KEY_Control_L, Key::Control},
    {GDK_KEY_Control_R, Key::Control},
    {GDK_KEY_Alt_L, Key::Menu},
    {GDK_KEY_Alt_R, Key::Menu},
    {GDK_KEY_Meta_L, Key::Menu},
    {GDK_KEY_Meta_R, Key::Menu},
    {GDK_KEY_ISO_Level3_Shift, Key::Menu},  // AltGr
    {GDK_KEY_Escape, Key::Escape},
    {GDK_KEY_space, Key::Space},
    {GDK_KEY_KP_Space, Key::Space},
    {GDK_KEY_Page_Up, Key::Prior},
    {GDK_KEY_KP_Page_Up, Key::Prior},
    {GDK_KEY_Page_Down, Key::Next},
    {GDK_KEY_KP_Page_Down, Key::Next},
    {GDK_KEY_End, Key::End},
    {GDK_KEY_KP_End, Key::End},
    {GDK_KEY_Home, Key::Home},
    {GDK_KEY_KP_Home, Key::Home},
    {GDK_KEY_Left, Key::Left},
    {GDK_KEY_KP_Left, Key::Left},
    {GDK_KEY_Up, Key::Up},
    {GDK_KEY_KP_Up, Key::Up},
    {GDK_KEY_Right, Key::Right},
    {GDK_KEY_KP_Right, Key::Right},
    {GDK_KEY_Down, Key::Down},
    {GDK_KEY_KP_Down, Key::Down},
    {GDK_KEY_Insert, vk(0x2D)},
    {GDK_KEY_KP_Insert, vk(0x2D)},
    {GDK_KEY_Delete, Key::Delete},
    {GDK_KEY_KP_Delete, Key::Delete},
    {GDK_KEY_Back, Key::BrowserBack},
    {GDK_KEY_Forward, Key::BrowserForward},
    {GDK_KEY_Refresh, Key::BrowserRefresh},
    {GDK_KEY_Reload, Key::BrowserRefresh},
    {GDK_KEY_HomePage, Key::BrowserHome},
    // The punctuation keys of a US layout (VK_OEM_*).
    {GDK_KEY_semicolon, vk(0xBA)},
    {GDK_KEY_equal, vk(0xBB)},
    {GDK_KEY_comma, Key::OemComma},
    {GDK_KEY_minus, vk(0xBD)},
    {GDK_KEY_period, vk(0xBE)},
    {GDK_KEY_slash, vk(0xBF)},
    {GDK_KEY_grave, vk(0xC0)},
    {GDK_KEY_bracketleft, vk(0xDB)},
    {GDK_KEY_backslash, vk(0xDC)},
    {GDK_KEY_bracketright, vk(0xDD)},
    {GDK_KEY_apostrophe, vk(0xDE)},
};

}  // namespace

// Relies on GDK numbering letters, digits and function keys consecutively: 'c' and 'C' both lie 2
// past the start of their range and give the same letter key. The table is scanned only for what
// the ranges leave.
Key key_from_keyval(std::uint32_t keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) {
    return letter_key(static_cast<char>('A' + (keyval - GDK_KEY_a)));
  }
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) {
    return letter_key(static_cast<char>('A' + (keyval - GDK_KEY_A)));
  }
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) {
    return digit_key(static_cast<int>(keyval - GDK_KEY_0));
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) {
    // F5 lies 4 past F1, so this needs Key's function keys to be numbered in the same unbroken
    // order.
    return static_cast<Key>(static_cast<std::uint16_t>(Key::F1) + (keyval - GDK_KEY_F1));
  }
  for (const KeyPair& pair : key_table) {
    if (pair.keyval == keyval) return pair.key;
  }
  return Key::None;
}

bool key_is_down(Key key, std::uint32_t modifier_mask, Key pressed) {
  // None is ruled out because `pressed` is also None outside a press, and the two would match.
  if (key != Key::None && key == pressed) return true;
  switch (key) {
    case Key::Control:
      return (modifier_mask & GDK_CONTROL_MASK) != 0;
    case Key::Shift:
      return (modifier_mask & GDK_SHIFT_MASK) != 0;
    case Key::Menu:
      return (modifier_mask & GDK_MOD1_MASK) != 0;
    default:
      return false;
  }
}

std::optional<AppCommand> app_command_of(Key key) {
  switch (key) {
    case Key::BrowserBack:
      return AppCommand::Back;
    case Key::BrowserForward:
      return AppCommand::Forward;
    case Key::BrowserRefresh:
      return AppCommand::Refresh;
    case Key::BrowserHome:
      return AppCommand::Home;
    default:
      return std::nullopt;
  }
}

// Deltas of -0.5 and then -0.75 make 60 and then 150 units: the second call returns one +120 and
// keeps 30.
std::vector<std::int32_t> WheelAccumulator::add_smooth(double delta_y) {
  std::vector<std::int32_t> notches;
  // A NaN would stay in the sum and spoil later deltas too.
  if (!std::isfinite(delta_y) || delta_y == 0) return notches;
  const double units = -delta_y * wheel_notch;
  // With 90 units pending, a delta of 0.25 leaves -30, not 60.
  if ((units > 0) != (units_ > 0) && units_ != 0) units_ = 0;
  units_ += units;
  // A runaway delta still sends a bounded number of messages.
  constexpr int most = 64;
  while (std::abs(units_) >= wheel_notch && notches.size() < most) {
    const std::int32_t notch = units_ > 0 ? wheel_notch : -wheel_notch;
    notches.push_back(notch);
    units_ -= notch;
  }
  // Only a loop stopped by the cap leaves a whole notch here. A delta of -100 is 12000 units: 64
  // messages use 7680, and the other 4320 are dropped so that they do not burst out with the next
  // delta.
  if (std::abs(units_) >= wheel_notch) units_ = 0;
  return notches;
}

std::int32_t WheelAccumulator::add_step(bool up) {
  // A leftover from smooth scrolling must not count towards a later notch.
  units_ = 0;
  return up ? wheel_notch : -wheel_notch;
}

float window_scale(int scale_factor, int xft_dpi_1024) {
  const double factor = std::max(scale_factor, 1);
  // A setting of 147456 is 144 DPI, a ratio of 1.5; with a scale factor of 2 the window's scale is
  // 3.
  const double dpi_ratio = xft_dpi_1024 > 0 ? xft_dpi_1024 / 1024.0 / 96.0 : 1.0;
  return static_cast<float>(std::clamp(factor * dpi_ratio, 1.0, 4.0));
}

std::string case_insensitive_pattern(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    // Only ASCII letters are paired. The bytes of a multi-byte UTF-8 character fall outside both
    // ranges and pass through unchanged.
    if (!lower && !upper) {
      out += c;
      continue;
    }
    const char l = lower ? c : static_cast<char>(c - 'A' + 'a');
    out += '[';
    out += l;
    out += static_cast<char>(l - 'a' + 'A');
    out += ']';
  }
  return out;
}

std::string to_crlf(std::string_view lf_text) {
  std::string out;
  out.reserve(lf_text.size());
  for (char c : lf_text) {
    // Expects bare LFs: a CR LF already in the text would come out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skipping the LF makes a CR LF pair one break, so CR LF CR becomes two breaks, not three.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

namespace {

// A character above U+FFFF takes a surrogate pair in UTF-16, hence two units.
std::size_t units_of(char32_t c, bool crlf) {
  if (c == U'\n' && crlf) return 2;
  return c > 0xFFFF ? 2 : 1;
}

}  // namespace

std::size_t utf16_units(std::string_view text, bool crlf) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    units += units_of(d.code_point, crlf);
    pos += d.length;
  }
  return units;
}

// A position inside a character gives that character's own index. For "a\nb" with crlf, 2 units
// fall between the CR and the LF: `seen` goes 1, 3, and 3 exceeds 2, so the result is 1, the
// newline.
std::size_t char_index_at_units(std::string_view text, std::size_t units, bool crlf) {
  std::size_t index = 0;
  std::size_t seen = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    seen += units_of(d.code_point, crlf);
    if (seen > units) return index;
    pos += d.length;
  }
  return index;
}

std::size_t fitting_prefix(std::string_view insert, std::size_t room, bool crlf) {
  std::size_t used = 0;
  std::size_t pos = 0;
  while (pos < insert.size()) {
    const utf8::Decoded d = utf8::decode_at(insert, pos);
    used += units_of(d.code_point, crlf);
    // `pos` has not moved past the character that overflows, so a newline with crlf and one unit
    // of room left is dropped whole.
    if (used > room) break;
    pos += d.length;
  }
  return pos;
}

}  // namespace lumarind::gtk
