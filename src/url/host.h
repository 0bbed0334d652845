// Host parsing of the WHATWG URL Standard: domains (through UTS #46), IPv4,
// IPv6 and opaque hosts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace lumarind::url {

// The host parser (https://url.spec.whatwg.org/#concept-host-parser), which
// appends the host's serialization to `out` and gives its kind; nothing on
// failure. `is_opaque` is true for non-special schemes; `input` is UTF-8.
std::optional<HostKind> parse_host(std::string_view input, bool is_opaque, std::string& out);

// Domain to ASCII with every domain through ICU's UTS #46, without the
// shortcuts for ASCII domains and those of a few scripts: what those are
// checked against.
std::optional<std::string> domain_to_ascii_through_icu(std::string_view domain);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace lumarind::url
