/*
 * Prints a message to standard error and aborts the process.
 */
#include "invariant/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace lumarind {

[[noreturn]] void internal_error(std::string_view what) {
  // The precision bounds the read, since a string_view need not be null-terminated.
  std::fprintf(stderr, "Lumarind Browser internal error: %.*s\n", static_cast<int>(what.size()),
               what.data());
  std::abort();
}

}  // namespace lumarind
