/*
 * Hands commands to the main loop through a per-thread queue, pushing before the message is
 * posted.
 */
#include "input/input.h"

namespace lumarind {

CommandQueue& command_queue() {
  thread_local CommandQueue queue;
  return queue;
}

void queue_command(Window& window, const Command& command) {
  command_queue().push(command);
  window.post(MSG_COMMANDS_QUEUED, 0);
}

}  // namespace lumarind
