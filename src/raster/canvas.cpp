#include "raster/canvas.h"

namespace lumarind {

Canvas::Canvas() : icon_sources(build_icon_sources()) {}

}  // namespace lumarind
