// The window host: the rules of the borderless main window (its size, the
// frame hit test, pointer and wheel input turned into queued commands, the
// cursor, the paint path). The text fields and the command queue it feeds
// are in input/input.h.
// Everything here reaches AppState briefly through with_app_state and never
// holds it across a platform call that may call back into the browser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "state/app_state.h"
#include "state/chrome.h"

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

// Where a point of the window lies for the system's move and resize handling,
// in client pixels (the whole window is client area while it is not
// maximized): a resize border within 5 units of an edge of a restored window,
// exactly the pixels a page leaves free there (content_bounds), else the
// caption band's empty space, else client area.
FrameHit frame_hit_test(const AppState& state, const Window& window, std::int32_t x,
                        std::int32_t y);
FrameHit frame_hit_test(const Window& window, std::int32_t x, std::int32_t y);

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

// The canvas of a first frame, made on a thread of its own while the platform
// gets ready for its first window: the default home page, painted at the
// default size and scale 1, fills the icon masks, glyphs and ring sprite the
// window's first paint looks up, and starts the pixel helpers. The thread
// touches only a state of its own, never the user-interface thread's. A
// canvas painted at another scale than the window's empties its caches on
// its first resize.
std::future<Canvas> prepare_first_frame();

}  // namespace lumarind
