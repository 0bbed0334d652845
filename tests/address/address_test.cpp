/*
 * Pins down how typed text becomes an address to open, which addresses may load, when an address
 * counts as being on a given host, and which characters are white space. Tables of input and
 * expected result drive most of the tests. A missing result is folded into one marker string, so
 * refusals and opened addresses share a column. Expected searches are built from text encoded by
 * hand, which keeps the encoder under test out of its own expectations.
 */
#include "address/address.h"

#include <gtest/gtest.h>

#include <string>

#include "config/build_settings.h"

namespace lumarind {
namespace {

// Can't collide with a real result, since what resolves is an https address.
const std::string refused = "<refused>";

// Takes the query already percent-encoded and adds it unchanged.
std::string search_for(std::string_view encoded) {
  return std::string(config::search_endpoint) + "?q=" + std::string(encoded);
}

std::string resolved(std::string_view text) { return resolve_address(text).value_or(refused); }

// The rows also fix the order of the decisions. "bad.host:99999" has a port above 65535, so it is
// no host, and its colon then refuses it; "a..b%zz" is no host either but has no colon, so it is
// searched. In a search a space becomes "+", and other characters are encoded byte by byte in
// UTF-8, as in %C3%A9 for one accented letter.
TEST(ResolveAddress, TypedText) {
  const struct {
    std::string typed;
    std::string opens;
  } cases[] = {
      // Bare domain names open over HTTPS, with a port when one is given.
      {"example.com", "https://example.com"},
      {"example.com:8443/path?x=1", "https://example.com:8443/path?x=1"},
      {"sub.example.co.uk/a", "https://sub.example.co.uk/a"},
      // Addresses with "://" open unchanged or not at all, never as a search.
      {"https://example.com/a b", "https://example.com/a b"},
      {"  https://example.com/  ", "https://example.com/"},
      {"\xE3\x80\x80https://example.com/\xC2\xA0", "https://example.com/"},
      {"http://example.com/", refused},
      {"https://user@example.com/", refused},
      {"https://user:pw@example.com/", refused},
      {"ftp://example.com/", refused},
      {"see https://example.com", refused},
      // Phrases and e-mail-like text become searches.
      {"hello world", search_for("hello+world")},
      {"me@example.com", search_for("me%40example.com")},
      {"caf\xC3\xA9 & cr\xC3\xA8me", search_for("caf%C3%A9+%26+cr%C3%A8me")},
      {"localhost", search_for("localhost")},
      {"1+1=2", search_for("1%2B1%3D2")},
      // A first colon after white space is searched; before it is refused.
      {"what is: this", search_for("what+is%3A+this")},
      {"localhost:3000", refused},
      {"mailto:me@example.com", refused},
      {"javascript:alert(1)", refused},
      {"about:blank", refused},
      // A dotted text that is no valid host falls through to the later steps.
      {"a..b%zz", search_for("a..b%25zz")},
      {"[::1]:80", refused},
      {"bad.host:99999", refused},
      // Nothing to open.
      {"", refused},
      {" \t\r\n\xE2\x80\xA8", refused},
  };
  for (const auto& test : cases) EXPECT_EQ(resolved(test.typed), test.opens) << test.typed;
}

TEST(ResolveAddress, ByteLimits) {
  const std::string host = "https://example.com/";
  // The host part is 20 bytes, so the padding brings the address to exactly max_address_bytes; the
  // limit itself is still accepted and one more byte is not.
  const std::string at_limit = host + std::string(max_address_bytes - host.size(), 'a');
  EXPECT_EQ(resolved(at_limit), at_limit);
  EXPECT_EQ(resolved(at_limit + "a"), refused);
  // The limit applies after trimming.
  EXPECT_EQ(resolved("  " + at_limit + "  "), at_limit);
  // 8193 bytes of plain words: refused before any other test.
  EXPECT_EQ(resolved(std::string(8193, 'w')), refused);
  // A search whose encoded address outgrows the limit is refused.
  EXPECT_EQ(resolved(std::string(5000, '&') + " x"), refused);
  // Inner spaces are neither collapsed nor tripled: each becomes a single "+", so 4,000 of them
  // fit. The 5,000 ampersands above take three bytes each, 15,000 in all, and don't.
  const std::string words(4000, ' ');
  EXPECT_EQ(resolved("a" + words + "b"), search_for("a" + std::string(4000, '+') + "b"));
}

TEST(ResolveAddress, HostileInputIsRefusedNotFatal) {
  // The strings with a NUL inside pass their length explicitly (12 and 21), because construction
  // from a plain literal would stop at the NUL.
  const std::string inputs[] = {
      "\xFF\xFE",                        // not UTF-8
      "example.com/\xED\xA0\x80",        // encoded lone surrogate
      "\xED\xB0\x80 search",             // lone low surrogate
      std::string("exam\0ple.com", 12),  // NUL inside
      std::string("https://example.com/\0", 21),
      "https://example.com/\x01",
      "https://example.com/\xC2\x85x",  // NEL inside, not at the edge
      "example.com\x7F",
  };
  for (const auto& input : inputs) {
    // Either outcome is accepted here, but whatever does resolve must pass the same policy that
    // guards loading.
    const auto result = resolve_address(input);
    if (result) {
      EXPECT_TRUE(is_allowed_address(*result)) << input;
    }
  }
  // Three outcomes are fixed exactly. A control character refuses an address with "://", while DEL
  // in text without a scheme is just encoded into a search.
  EXPECT_EQ(resolved("\xFF\xFE"), refused);
  EXPECT_EQ(resolved("https://example.com/\x01"), refused);
  EXPECT_EQ(resolved("example.com\x7F"), search_for("example.com%7F"));
}

TEST(IsAllowedAddress, Policy) {
  // The address with a non-ASCII host is split into two literals because the "c" after \xBC is a
  // hexadecimal digit and would be read as part of the escape.
  const struct {
    std::string address;
    bool allowed;
  } cases[] = {
      {"https://example.com/", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"https://example.com:1/any/path?q#f", true},
      {"https://192.168.0.1/", true},
      {"https://[2001:db8::1]/", true},
      {"https://example.com/a b", true},
      {"https://b\xC3\xBC"
       "cher.de/",
       true},
      {"http://example.com/", false},
      {"wss://example.com/", false},
      {"file:///etc/passwd", false},
      {"https:example.com", true},  // the parser supplies the slashes
      {"https://", false},
      {"https://user@example.com/", false},
      {"https://:pw@example.com/", false},
      {"https://example.com\\path", false},
      {"https://example.com/\t", false},
      {"https://example.com/\xC2\x9F", false},  // C1 control
      {"https://example.com/\xC2\xA0", true},   // no-break space is no control
      {"https://exa mple.com/", false},
      {"https://example.com:65536/", false},
      {"example.com", false},
      {"", false},
      {"https://example.com/\xFF", false},
  };
  for (const auto& test : cases)
    EXPECT_EQ(is_allowed_address(test.address), test.allowed) << test.address;

  const std::string host = "https://example.com/";
  EXPECT_TRUE(is_allowed_address(host + std::string(max_address_bytes - host.size(), 'a')));
  EXPECT_FALSE(is_allowed_address(host + std::string(max_address_bytes - host.size() + 1, 'a')));
}

// Host letters compare without case, and the default port 443 counts as no port. A trailing dot, a
// subdomain, or a longer name that merely starts or ends with the host doesn't match, so the
// comparison has to cover the whole host.
TEST(IsOnHost, ExactHostWithoutPort) {
  const struct {
    const char* address;
    bool on_host;
  } cases[] = {
      {"https://kova.example/", true},       {"https://KOVA.Example/sports?x#y", true},
      {"https://kova.example:443/", true},   {"https://kova.example./", false},
      {"https://kova.example:8443/", false}, {"https://www.kova.example/", false},
      {"https://kova.example.evil/", false}, {"https://evilkova.example/", false},
      {"http://kova.example/", false},       {"https://me@kova.example/", false},
  };
  for (const auto& test : cases)
    EXPECT_EQ(is_on_host(test.address, "kova.example"), test.on_host) << test.address;
}

TEST(UnicodeWhiteSpace, ExactSet) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // The cast makes a failure print the code point as a number; C++20 doesn't allow streaming a
  // char32_t.
  for (const char32_t c : white)
    EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<std::uint32_t>(c);
  // Several of these sit right beside the set, such as 0x0E after 0x0D, 0x84 before 0x85 and
  // 0x200B after 0x200A. The zero-width 0x200B, 0x2060 and 0xFEFF don't count as white space.
  const char32_t other[] = {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x180E, 0x200B, 0x2060, 0xFEFF};
  for (const char32_t c : other)
    EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace lumarind
