// The program's last resort when one of its own invariants breaks.
#pragma once

#include <string_view>

namespace lumarind {

// Stops the program with `what` on the error stream: a broken invariant of our
// own (a nested access to the application state, embedded data that does not
// parse), never a user's doing.
[[noreturn]] void internal_error(std::string_view what);

}  // namespace lumarind
