// WHATWG URL Standard: the basic URL parser, the URL serializer and the
// application/x-www-form-urlencoded serializer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lumarind::url {

// A parsed host. Domains and opaque hosts are kept in their serialized form
// (ASCII); IPv4 and IPv6 addresses as numbers.
struct Ipv4 {
  std::uint32_t value = 0;
  bool operator==(const Ipv4&) const = default;
};
struct Ipv6 {
  std::uint16_t pieces[8] = {};
  bool operator==(const Ipv6&) const = default;
};
struct Domain {
  std::string name;  // ASCII, lower case; may be empty for file: URLs
  bool operator==(const Domain&) const = default;
};
struct OpaqueHost {
  std::string text;  // percent-encoded
  bool operator==(const OpaqueHost&) const = default;
};
using Host = std::variant<Domain, Ipv4, Ipv6, OpaqueHost>;

std::string serialize_host(const Host& host);
void append_host(const Host& host, std::string& out);

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;
  // A URL has either a list of path segments or an opaque path.
  std::vector<std::string> path;
  bool has_opaque_path = false;
  std::string opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool includes_credentials() const { return !username.empty() || !password.empty(); }

  // The URL serializer and the URL API's component getters.
  std::string href(bool exclude_fragment = false) const;
  std::string origin() const;
  std::string protocol() const;   // scheme + ":"
  std::string host_text() const;  // host[:port], as the `host` getter
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;  // "?" + query, or empty
  std::string hash() const;    // "#" + fragment, or empty
};

// The basic URL parser. `input` is UTF-8; invalid UTF-8 is refused rather than
// replaced, since a browser's own text never legitimately contains it.
// Returns nothing on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Special schemes and their default ports.
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// UTS #46 domain to ASCII as the URL Standard uses it (beStrict false).
std::optional<std::string> domain_to_ascii(std::string_view domain);

// application/x-www-form-urlencoded serializer over UTF-8 name/value pairs.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace lumarind::url
