// The window host: the rules of the borderless main window (its size, the
// frame hit test, pointer and wheel input turned into queued commands, the
// cursor, the paint path) and of the five text fields laid over the painted
// boxes (activation, placement, text, fonts, change and focus notifications).
// Everything here reaches AppState briefly through with_app_state and never
// holds it across a platform call that may call back into the browser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "state/app_state.h"

namespace lumarind {

// --- The window --------------------------------------------------------------

// The first client size: (screen − 40) × (screen − 80) at most, else 1170 × 800
// at the system scale, truncated.
PixelSize initial_window_size(const System& system);

// Creates the hidden main window at its first size, with its five text fields
// and their fonts; none when the platform refused the window.
Window* create_main_window(Platform& platform, Events& events);

// 620 × 465 layout units at the window's scale, truncated.
PixelSize min_track_size(const Window& window);

// The caption band in layout units: 43, or 11 in Kova mode with no panel open.
float caption_height(const AppState& state);

// Where a window point (pixels from the window's top-left corner) lies for the
// system's move and resize handling.
FrameHit frame_hit_test(const AppState& state, const Window& window, std::int32_t x,
                        std::int32_t y);
FrameHit frame_hit_test(const Window& window, std::int32_t x, std::int32_t y);

// Appends the command to this thread's CommandQueue and posts MSG_COMMANDS_QUEUED.
void queue_command(Window& window, const Command& command);

// The command of the top-most hit region of the last frame under a client
// point in pixels (divided by the last frame's scale), or None.
Command command_at(const AppState& state, std::int32_t x, std::int32_t y);
Command command_at(std::int32_t x, std::int32_t y);

// The cursor for the client area: I-beam over a field, the arrow over nothing
// or an inert region, the hand over everything else.
CursorShape cursor_for(const Command& hover);
CursorShape window_cursor();

// --- What the platform reports, as the window procedure handles it -------------

void handle_pointer_move(Window& window, std::int32_t x, std::int32_t y);
void handle_button_down(Window& window, MouseButton button, std::int32_t x, std::int32_t y);
void handle_button_up(Window& window, MouseButton button, std::int32_t x, std::int32_t y);
void handle_wheel(Window& window, std::int32_t x, std::int32_t y, std::int32_t delta);
void handle_pointer_left(Window& window);
void handle_capture_lost();
// Invalidates and posts MSG_RESIZED unless the window was minimized.
void handle_size_changed(Window& window, bool minimized);
// Queues the toolbar command of a browser key; true when handled.
bool handle_app_command(Window& window, AppCommand command);

// The largest client area that is painted, in pixels.
inline constexpr std::uint64_t max_paint_pixels = 64'000'000;

// Renders the chrome at the window's client size and scale and returns the
// frame to copy; an empty frame when the client area is empty or too large.
FrameView paint_window(Window& window, const Clock& clock);

// --- The text fields ------------------------------------------------------------

// Sets each field's font to its size at the window's scale, rounded.
void update_field_fonts(const Window& window, TextFields& fields);

// Shows and focuses field `index` over its painted box, its whole text
// selected or the caret after it. Paints at once to learn where the box is;
// when the frame has no box for the field, no field stays active.
void activate_field(Window& window, TextFields& fields, std::size_t index, bool select_all);

// Hides the active field, if any, handing the keyboard back to the window.
void deactivate_field(Window& window, TextFields& fields);

// Lays the active field over its slot of the last frame; nothing when no
// field is active or it was not painted.
void place_active_field(TextFields& fields);

// The pixel rectangle field `index` takes inside a slot (layout units) at `scale`.
PixelRect field_rect(std::size_t index, const Rect& slot, float scale);

// Stores the text as the field's entry and puts it in the field, which
// reports the change in turn.
void set_field_text(TextFields& fields, std::size_t index, std::string_view text);

// The field's current text, at most 32,768 UTF-16 units of it.
std::string read_field_text(const TextFields& fields, std::size_t index);

// A field reported a change of its text (EN_CHANGE).
void handle_field_changed(Window& window, const TextFields& fields, std::size_t index);

// A field lost the keyboard focus (EN_KILLFOCUS): posts MSG_FIELD_BLUR with its
// control id when it is the active field, for the main loop to decide.
void handle_field_lost_focus(Window& window, std::size_t index);

}  // namespace lumarind
