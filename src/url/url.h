// WHATWG URL Standard: the basic URL parser, the URL serializer and the
// application/x-www-form-urlencoded serializer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarind::url {

// https://url.spec.whatwg.org/#concept-host
// A file: URL may have the empty host, a kind of Domain.
enum class HostKind : std::uint8_t { None, Domain, Ipv4, Ipv6, Opaque };

namespace detail {
class Parser;
}  // namespace detail

// A parsed URL. It keeps its serialization (the href) in one string and each
// component as a range of it, the way the URL API reads them: the parser
// writes the href in place, so serializing costs nothing and a URL owns one
// allocation. Hosts are kept serialized: domains lower-case ASCII, IP
// addresses in their canonical text.
class Url {
 public:
  const std::string& href() const { return href_; }

  std::string_view scheme() const { return view(0, scheme_end_); }
  std::string_view username() const;
  std::string_view password() const;
  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::None; }
  // The serialized host; empty when there is none.
  std::string_view hostname() const { return view(host_begin_, host_end_); }
  std::optional<std::uint16_t> port() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  // The path as serialized: "/"-led segments, or the opaque path.
  std::string_view pathname() const { return view(path_begin_, path_end()); }
  // Without the leading "?" or "#"; nothing when the URL has none.
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;

  bool is_special() const;
  bool includes_credentials() const { return !username().empty() || !password().empty(); }

  // The URL API's getters.
  std::string origin() const;
  std::string_view protocol() const { return view(0, scheme_end_ + 1); }  // scheme + ":"
  std::string_view host_text() const;  // host[:port], as the `host` getter
  std::string_view port_text() const;
  std::string_view search() const;  // "?" + query, or empty
  std::string_view hash() const;    // "#" + fragment, or empty

 private:
  friend class detail::Parser;
  static constexpr std::size_t none = std::string::npos;

  std::string_view view(std::size_t begin, std::size_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::size_t path_end() const {
    return query_begin_ != none      ? query_begin_
           : fragment_begin_ != none ? fragment_begin_
                                     : href_.size();
  }
  std::size_t query_end() const { return fragment_begin_ != none ? fragment_begin_ : href_.size(); }
  // Where the part that copying a base's authority takes ends.
  std::size_t authority_end() const { return has_host() ? path_begin_ : scheme_end_ + 1; }

  // href_ = scheme ":" ["//" [username [":" password] "@"] host [":" port]]
  //         ["/."] path ["?" query] ["#" fragment]
  // Without a host, the username, password and host ranges are empty at the
  // scheme's end. "/." stands before a host-less path that starts with "//"
  // and lies outside the path's range.
  std::string href_;
  std::size_t scheme_end_ = 0;  // the ":" after the scheme
  std::size_t username_end_ = 0;
  std::size_t host_begin_ = 0;  // after "@" when there are credentials
  std::size_t host_end_ = 0;    // a ":" before the port, when there is one
  std::size_t path_begin_ = 0;
  std::size_t query_begin_ = none;     // the "?"
  std::size_t fragment_begin_ = none;  // the "#"
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool opaque_path_ = false;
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
