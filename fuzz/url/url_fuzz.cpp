// Feeds arbitrary bytes to the URL parser and the address policy. Beyond "no
// crash", a parsed URL must serialize to text that parses back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "address/address.h"
#include "url/host.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line may serve as a base for the rest.
  const auto newline = input.find('\n');
  const auto base_text = input.substr(0, newline == std::string_view::npos ? 0 : newline);
  const auto relative = newline == std::string_view::npos ? input : input.substr(newline + 1);

  const auto base = lumarind::url::parse(base_text);
  for (const auto* against :
       {static_cast<const lumarind::url::Url*>(nullptr), base ? &*base : nullptr}) {
    const auto parsed = lumarind::url::parse(relative, against);
    if (!parsed) continue;
    const auto href = parsed->href();
    const auto again = lumarind::url::parse(href);
    if (!again || again->href() != href) std::abort();
    // The components read from the href agree, also for a URL resolved
    // against a base.
    if (again->protocol() != parsed->protocol() || again->username() != parsed->username() ||
        again->password() != parsed->password() || again->host_text() != parsed->host_text() ||
        again->pathname() != parsed->pathname() || again->search() != parsed->search() ||
        again->hash() != parsed->hash() || again->query() != parsed->query() ||
        again->fragment() != parsed->fragment() || again->host_kind() != parsed->host_kind())
      std::abort();
    (void)parsed->origin();
  }

  // Domain to ASCII takes shortcuts past ICU for ASCII and Latin-1 domains;
  // they must agree with ICU.
  if (size <= 512 &&
      lumarind::url::domain_to_ascii(input) != lumarind::url::domain_to_ascii_through_icu(input))
    std::abort();

  const auto resolved = lumarind::resolve_address(input);
  if (resolved && !lumarind::is_allowed_address(*resolved)) std::abort();
  (void)lumarind::is_on_host(input, "kova.example");
  return 0;
}
