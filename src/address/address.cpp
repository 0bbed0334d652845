#include "address/address.h"

namespace lumarind {
bool is_allowed_address(std::string_view) { return false; }
bool is_on_host(std::string_view, std::string_view) { return false; }
std::optional<std::string> resolve_address(std::string_view) { return std::nullopt; }
bool is_unicode_white_space(char32_t) { return false; }
}  // namespace lumarind
