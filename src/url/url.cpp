#include "url/url.h"

namespace lumarind::url {
// Parser under construction.
std::optional<Url> parse(std::string_view, const Url*) { return std::nullopt; }
}  // namespace lumarind::url
