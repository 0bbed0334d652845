// The pure translations between GTK's terms and the seam's: key symbols to
// virtual keys, scroll deltas to wheel units, the monitor's scale, file
// patterns and text positions. No display is needed for any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumarind::gtk {

// The virtual key of a GDK key value, read without Shift (so '!' never
// arrives; its key's digit does). Key::None for keys the seam has no name for.
Key key_from_keyval(std::uint32_t keyval);

// Whether `key` is down, as Windows' key state tells it, from GDK's modifier
// mask and the key whose press is being handled (Key::None outside one).
// Control, Shift and Menu follow the mask alone, never a count of presses and
// releases that a release seen elsewhere would leave wrong. A press's mask is
// the state before it, so the pressed key itself counts as down; other keys
// have no state to read and count as up.
bool key_is_down(Key key, std::uint32_t modifier_mask, Key pressed);

// The application command a browser key stands for, if it is one.
std::optional<AppCommand> app_command_of(Key key);

// Win32 wheel units: one notch is 120, away from the user is positive.
inline constexpr std::int32_t wheel_notch = 120;

// Smooth scroll deltas (GDK: 1.0 per notch, positive towards the user) add up
// until they make whole notches; each notch is one wheel message, as a
// notched wheel sends. A turn in the other direction starts afresh.
class WheelAccumulator {
 public:
  // The wheel messages (each +-120) this delta completes.
  std::vector<std::int32_t> add_smooth(double delta_y);
  // A discrete step (GDK_SCROLL_UP or _DOWN): one message at once.
  std::int32_t add_step(bool up);
  // The gesture ended (a touchpad's scroll stop): the remainder is dropped.
  void reset() { units_ = 0; }

 private:
  double units_ = 0;  // wheel units not yet sent
};

// The window's scale as the seam defines it (DPI / 96, clamped to 1..4): GDK's
// integer scale factor times the font DPI the desktop sets (GTK's
// "gtk-xft-dpi", 1024 per DPI, already divided by that factor), which carries
// fractional scales. A DPI of 0 or less means none was set.
float window_scale(int scale_factor, int xft_dpi_1024);

// A GTK file pattern matching `pattern` whatever the letters' case, as
// Windows' file dialogs match: "*.mp3" -> "*.[mM][pP]3".
std::string case_insensitive_pattern(std::string_view pattern);

// Multi-line fields keep "\n" inside; Windows edit controls, whose terms the
// seam speaks, hold "\r\n" line breaks. Conversions each way; a lone CR
// becomes a line break too.
std::string to_crlf(std::string_view lf_text);
std::string to_lf(std::string_view text);

// Length of valid UTF-8 `text` in UTF-16 units, a "\n" counting two when
// `crlf` (as the edit control's "\r\n").
std::size_t utf16_units(std::string_view text, bool crlf);

// The character (scalar value) index that `units` UTF-16 units into `text`
// reach, never splitting a character; the text's length past its end.
std::size_t char_index_at_units(std::string_view text, std::size_t units, bool crlf);

// The longest prefix of `insert` (valid UTF-8) that fits in `room` UTF-16
// units, in bytes.
std::size_t fitting_prefix(std::string_view insert, std::size_t room, bool crlf);

}  // namespace lumarind::gtk
