// How input reaches the browser besides the keys the main loop reads: the
// queue of commands waiting for the loop, and the five text fields laid over
// the painted boxes (activation, placement, text, fonts, change and focus
// notifications). Everything here reaches AppState briefly through
// with_app_state and never holds it across a platform call that may call
// back into the browser.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "state/app_state.h"
#include "state/command.h"

namespace lumarind {

// --- The command queue -----------------------------------------------------------

// The FIFO of commands waiting for the main loop, kept apart from AppState so
// a command can be queued while AppState is in use.
class CommandQueue {
 public:
  void push(const Command& command) { commands_.push_back(command); }
  std::optional<Command> pop() {
    if (commands_.empty()) return std::nullopt;
    Command front = commands_.front();
    commands_.pop_front();
    return front;
  }
  bool empty() const { return commands_.empty(); }
  std::size_t size() const { return commands_.size(); }

 private:
  std::deque<Command> commands_;
};

// This thread's queue.
CommandQueue& command_queue();

// Appends the command to this thread's CommandQueue and posts MSG_COMMANDS_QUEUED.
void queue_command(Window& window, const Command& command);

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
