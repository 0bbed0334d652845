// The home page: title and glowing ring, search box, shortcut tiles, dock,
// clock and date, corner button.
#pragma once

#include "dialog/paint.h"

namespace lumarind {

void paint_home(Paint& paint);

}  // namespace lumarind
