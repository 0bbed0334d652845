// The HTTPS address policy: which addresses the browser opens, host matching
// for the two services, and typed text turned into an address or a search.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarind {

// Longest text, in UTF-8 bytes, the policy accepts.
inline constexpr std::size_t max_address_bytes = 8192;

// An https URL with a host and without credentials, at most 8192 bytes, with no
// backslash and no C0/C1 control character.
bool is_allowed_address(std::string_view text);

// is_allowed_address, and the host is exactly `host` (lower case) with no port.
bool is_on_host(std::string_view text, std::string_view host);

// What typed text opens: an address, a web search, or nothing (refused).
std::optional<std::string> resolve_address(std::string_view text);

// Unicode White_Space, as the resolution trims and splits on it.
bool is_unicode_white_space(char32_t c);

}  // namespace lumarind
