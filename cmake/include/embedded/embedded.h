// Files compiled into the program by lumarind_embed() in CMake.
#pragma once

#include <span>

#define LUMARIND_EMBEDDED(symbol)                                   \
  namespace lumarind::embedded {                                    \
  extern const std::span<const unsigned char> symbol;               \
  }
