#include "address/address.h"

#include "config/build_settings.h"
#include "url/codec.h"
#include "url/url.h"

namespace lumarind {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool contains_white_space(std::u32string_view text) {
  for (const char32_t c : text) {
    if (is_unicode_white_space(c)) return true;
  }
  return false;
}

std::optional<url::Url> parse_allowed(std::string_view text) {
  if (text.size() > max_address_bytes) return std::nullopt;
  const auto code_points = url::from_utf8(text);
  if (!code_points) return std::nullopt;
  for (const char32_t c : *code_points) {
    if (c == '\\' || is_control(c)) return std::nullopt;
  }
  auto parsed = url::parse(text);
  if (!parsed || parsed->scheme() != "https" || !parsed->has_host() ||
      parsed->includes_credentials())
    return std::nullopt;
  return parsed;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_allowed_address(std::string_view text) { return parse_allowed(text).has_value(); }

bool is_on_host(std::string_view text, std::string_view host) {
  const auto parsed = parse_allowed(text);
  return parsed && !parsed->port() && parsed->hostname() == host;
}

std::optional<std::string> resolve_address(std::string_view text) {
  // Text that is not UTF-8 cannot have been typed; refuse it rather than guess.
  const auto decoded = url::from_utf8(text);
  if (!decoded) return std::nullopt;
  std::u32string_view trimmed(*decoded);
  while (!trimmed.empty() && is_unicode_white_space(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && is_unicode_white_space(trimmed.back())) trimmed.remove_suffix(1);
  const std::string typed = url::to_utf8(trimmed);
  if (typed.empty() || typed.size() > max_address_bytes) return std::nullopt;

  if (typed.find("://") != std::string::npos) {
    if (is_allowed_address(typed)) return typed;
    return std::nullopt;
  }

  const bool has_white_space = contains_white_space(trimmed);
  if (!has_white_space && typed.find('.') != std::string::npos &&
      typed.find('@') == std::string::npos) {
    std::string address = "https://" + typed;
    if (is_allowed_address(address)) return address;
  }

  // A colon with no white space before it reads as another scheme or a port.
  const auto colon = trimmed.find(U':');
  if (colon != std::u32string_view::npos && !contains_white_space(trimmed.substr(0, colon)))
    return std::nullopt;

  std::string search(config::search_endpoint);
  search += search.find('?') == std::string::npos ? '?' : '&';
  search += url::form_urlencode({{std::string(config::search_key), typed}});
  if (is_allowed_address(search)) return search;
  return std::nullopt;
}

}  // namespace lumarind
