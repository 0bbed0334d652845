#include "raster/canvas.h"

namespace lumarind {

IconSources build_icon_sources() { return {}; }

}  // namespace lumarind
