#include "raster/canvas.h"

namespace lumarind {

struct Fonts::Impl {};
Fonts::Fonts() : impl_(std::make_unique<Impl>()) {}
Fonts::~Fonts() = default;

}  // namespace lumarind
