// The PNG codec is its own module, so that only the programs that write or read
// images link libpng; this name of its header is still accepted.
#pragma once

#include "png/png.h"
