// The web-platform-tests URL data covers the parser at large (see
// url.wpt_urltestdata); these cases pin what that data does not: the UTS #46
// settings we run ICU with, strict UTF-8 input, and the form serializer.
#include "url/url.h"

#include <gtest/gtest.h>

#include <string>

#include "url/codec.h"
#include "url/host.h"

namespace lumarind::url {
namespace {

std::string hostname_of(std::string_view input) {
  const auto parsed = parse(input);
  return parsed ? std::string(parsed->hostname()) : "<failure>";
}

TEST(UrlParser, HostsThroughUts46) {
  const struct {
    const char* input;
    const char* hostname;
  } cases[] = {
      // Hyphen checks are off.
      {"https://a-.b/", "a-.b"},
      {"https://-x.y/", "-x.y"},
      {"https://ab--c.d/", "ab--c.d"},
      {"https://ab--c.\xC3\xBC/", "ab--c.xn--tda"},
      // STD3 rules are off: an underscore survives, also beside non-ASCII.
      {"https://a_b.\xC3\xBC/", "a_b.xn--tda"},
      // Nontransitional: sharp s is kept, not mapped to "ss".
      {"https://fa\xC3\x9F.de/", "xn--fa-hia.de"},
      // Upper-case Punycode is validated and lower-cased.
      {"https://XN--fa-hia.de/", "xn--fa-hia.de"},
      // No DNS length limits: a 70-letter label is fine.
      {"https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.b/",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.b"},
      // Empty labels are not an error without the DNS length check.
      {"https://a..b/", "a..b"},
      // Percent-encoded UTF-8 is decoded before the conversion.
      {"https://%C3%BC.com/", "xn--tda.com"},
      // CheckBidi: a right-to-left label mixed with left-to-right letters.
      {"https://a.\xD7\x90"
       "b/",
       "<failure>"},
      // CheckJoiners: a zero width joiner outside its permitted context.
      {"https://a\xE2\x80\x8D"
       "b.c/",
       "<failure>"},
      // Invalid Punycode.
      {"https://xn--a.com/", "<failure>"},
      // Bytes that are not UTF-8 after percent-decoding.
      {"https://%FF.com/", "<failure>"},
      // Forbidden domain code points, also when produced by the mapping.
      {"https://a%25b.com/", "<failure>"},
      {"https://a\xEF\xBC\x85"
       "b.com/",
       "<failure>"},  // fullwidth percent sign
  };
  for (const auto& test : cases) EXPECT_EQ(hostname_of(test.input), test.hostname) << test.input;
}

// ASCII domains are lower-cased, and those of the Latin-1 letters, basic
// Cyrillic and small Greek letters, kana and CJK ideographs mapped and
// Punycode-encoded without ICU, as are Punycode labels of those checked;
// all must give exactly what ICU's UTS #46 gives. Every code point up to
// U+04FF, those of the kana blocks and a few beyond, alone and among others,
// in one or more labels; the CJK ideographs in fewer contexts; and the
// Punycode that ICU gives for each, as it is and in upper case.
TEST(DomainToAscii, ShortcutsAgreeWithIcu) {
  const std::vector<std::string> contexts = {"@",
                                             "a@b",
                                             "@.com",
                                             "www.@@.de",
                                             "-@-",
                                             "A@Z.@",
                                             "@.",
                                             "1@",
                                             std::string(40, '@'),
                                             std::string(70, '@') + ".a",
                                             "x@.xn--tda",
                                             "XN--@.de",
                                             "@\xCC\x81",
                                             "a\xCC\x81@",
                                             "@\xE3\x82\x99",
                                             "\xD7\x90@",
                                             "@@.\xE5\x90\x8D"};
  const std::vector<std::string> few_contexts = {"@", "a@b.@@", "XN--@.de", "@\xE3\x82\x99"};
  std::vector<char32_t> code_points;
  for (char32_t c = 1; c <= 0x4FF; ++c) code_points.push_back(c);
  for (char32_t c = 0x3040; c <= 0x30FF; ++c) code_points.push_back(c);
  for (char32_t c = 0x4DFF; c <= 0xA000; ++c) code_points.push_back(c);
  for (const char32_t c : {0x3002u, 0xFF0Eu, 0x200Du, 0x5D0u, 0x627u, 0x1E9Eu})
    code_points.push_back(c);
  const auto agree = [](const std::string& domain, char32_t c) {
    EXPECT_EQ(domain_to_ascii(domain), domain_to_ascii_through_icu(domain))
        << "U+" << std::hex << unsigned(c) << " in " << domain;
  };
  for (const char32_t c : code_points) {
    std::string encoded;
    if (c < 0x80) {
      encoded = std::string(1, static_cast<char>(c));
    } else if (c < 0x800) {
      encoded = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      encoded = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    }
    for (std::string domain : c >= 0x4DFF && c <= 0xA000 ? few_contexts : contexts) {
      for (auto at = domain.find('@'); at != std::string::npos; at = domain.find('@', at))
        domain.replace(at, 1, encoded), at += encoded.size();
      agree(domain, c);
      const auto punycode = domain_to_ascii_through_icu(domain);
      if (!punycode) continue;
      agree(*punycode, c);
      std::string upper = *punycode;
      for (char& letter : upper) {
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      }
      agree(upper, c);
    }
  }
  for (const char* domain : {"caf\xC3\xA9.example.fr",
                             "b\xC3\xBC"
                             "cher.example",
                             "stra\xC3\x9F"
                             "e.de",
                             "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C.example",
                             "fa\xC3\xA7"
                             "ade-\xC3\xA9t\xC3\xA9.fr",
                             "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.example",
                             "\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
                             "xn--nxasmq6b.example", "XN--NXASMQ6B.EXAMPLE", "xn--nxasmq6c.example",
                             "xn--nxasmq6.example", "xn--ab-.example", "xn---a.example"}) {
    EXPECT_EQ(domain_to_ascii(domain), domain_to_ascii_through_icu(domain)) << domain;
  }
  EXPECT_EQ(domain_to_ascii("caf\xC3\xA9.example"), "xn--caf-dma.example");
  // Russian for "example.test", its first word in capitals after the first letter.
  EXPECT_EQ(
      domain_to_ascii("\xD0\xBF\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0."
                      "\xD0\xB8\xD1\x81\xD0\xBF\xD1\x8B\xD1\x82\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5"),
      "xn--e1afmkfd.xn--80akhbyknj4f");
}

TEST(UrlParser, RefusesInvalidUtf8) {
  const std::string inputs[] = {
      "https://a.b/\xFF",              // not a lead byte
      "https://a.b/\xC0\xAF",          // overlong solidus
      "https://a.b/\xED\xA0\x80",      // a lone surrogate, encoded
      "https://a.b/\xE2\x82",          // truncated
      "https://a.b/\xF4\x90\x80\x80",  // past U+10FFFF
  };
  for (const auto& input : inputs) EXPECT_FALSE(parse(input).has_value()) << input;
  EXPECT_TRUE(parse("https://a.b/\xF0\x9F\x98\x80").has_value());
}

TEST(UrlParser, KeepsNulAndControlsEncoded) {
  // Inside the address they are encoded; at its ends they are stripped.
  const auto parsed = parse(std::string("\0https://a.b/x\0y\x7F?\x01#\x1Fz\x1F", 23));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->href(), "https://a.b/x%00y%7F?%01#%1Fz");
}

// The record keeps the href and reads every component out of it; these pin
// the ranges where they border one another.
TEST(UrlParser, ComponentsFromTheHref) {
  const struct {
    const char* input;
    const char* base;
    const char* href;
    const char* username;
    const char* password;
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* query;  // nullptr: none
    const char* fragment;
  } cases[] = {
      {"HTTPS://u:p@EXAMPLE.com:8080/a/../b?q#f", nullptr, "https://u:p@example.com:8080/b?q#f",
       "u", "p", "example.com", "8080", "/b", "q", "f"},
      {"https://u@h/", nullptr, "https://u@h/", "u", "", "h", "", "/", nullptr, nullptr},
      {"https://:p@h:443", nullptr, "https://:p@h/", "", "p", "h", "", "/", nullptr, nullptr},
      {"https://a@b:c@d@h/", nullptr, "https://a%40b:c%40d@h/", "a%40b", "c%40d", "h", "", "/",
       nullptr, nullptr},
      {"https://:@h/?#", nullptr, "https://h/?#", "", "", "h", "", "/", "", ""},
      {"x:/.//p?q", nullptr, "x:/.//p?q", "", "", "", "", "//p", "q", nullptr},
      {"..//p#f", "x:/a/b", "x:/.//p#f", "", "", "", "", "//p", nullptr, "f"},
      {"?n", "https://u:p@h:81/a/b?o#f", "https://u:p@h:81/a/b?n", "u", "p", "h", "81", "/a/b", "n",
       nullptr},
      {"c", "https://h/a/b?o#f", "https://h/a/c", "", "", "h", "", "/a/c", nullptr, nullptr},
      {"#g", "mailto:x?o#f", "mailto:x?o#g", "", "", "", "", "x", "o", "g"},
      {"file://LOCALHOST/c|/x", nullptr, "file:///c:/x", "", "", "", "", "/c:/x", nullptr, nullptr},
      {"https://[::1]:99/", nullptr, "https://[::1]:99/", "", "", "[::1]", "99", "/", nullptr,
       nullptr},
  };
  for (const auto& test : cases) {
    const auto base = test.base ? parse(test.base) : std::nullopt;
    const auto url = parse(test.input, base ? &*base : nullptr);
    ASSERT_TRUE(url.has_value()) << test.input;
    EXPECT_EQ(url->href(), test.href) << test.input;
    EXPECT_EQ(url->username(), test.username) << test.input;
    EXPECT_EQ(url->password(), test.password) << test.input;
    EXPECT_EQ(url->hostname(), test.hostname) << test.input;
    EXPECT_EQ(url->port_text(), test.port) << test.input;
    EXPECT_EQ(url->pathname(), test.pathname) << test.input;
    EXPECT_EQ(url->query(), test.query ? std::optional<std::string_view>(test.query) : std::nullopt)
        << test.input;
    EXPECT_EQ(url->fragment(),
              test.fragment ? std::optional<std::string_view>(test.fragment) : std::nullopt)
        << test.input;
    // Parsing the href again gives the same record.
    const auto again = parse(url->href());
    ASSERT_TRUE(again.has_value()) << test.input;
    EXPECT_EQ(again->pathname(), url->pathname()) << test.input;
    EXPECT_EQ(again->host_text(), url->host_text()) << test.input;
  }
}

TEST(UrlParser, LongInput) {
  const std::string path(100000, 'a');
  const auto parsed = parse("https://a.b/" + path + "/../c");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->pathname(), "/c");
}

// Long plain runs are skipped sixteen bytes at a time; wherever a byte stands
// in such a run, it is encoded exactly when its set holds it.
TEST(PercentEncode, EveryByteAtEveryPlaceOfALongRun) {
  const EncodeSet sets[] = {EncodeSet::C0Control,    EncodeSet::Fragment,      EncodeSet::Query,
                            EncodeSet::SpecialQuery, EncodeSet::Path,          EncodeSet::Userinfo,
                            EncodeSet::Component,    EncodeSet::FormUrlencoded};
  for (const auto set : sets) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (const std::size_t place : {0u, 7u, 15u, 16u, 31u, 33u}) {
        std::string input(34, 'a');
        input[place] = static_cast<char>(byte);
        std::string expected;
        for (const char c : input)
          percent_encode_byte(static_cast<unsigned char>(c), set, expected);
        std::string actual = "x";
        percent_encode(input, set, actual);
        ASSERT_EQ(actual, "x" + expected) << "set " << unsigned(set) << ", byte " << byte;
      }
    }
  }
}

TEST(FormUrlencode, SerializesPairs) {
  const struct {
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* expected;
  } cases[] = {
      {{}, ""},
      {{{"q", ""}}, "q="},
      {{{"q", "hello world"}}, "q=hello+world"},
      {{{"q", "a&b=c+d"}}, "q=a%26b%3Dc%2Bd"},
      {{{"q", "*-._09AZaz"}}, "q=*-._09AZaz"},
      {{{"q", "!'()~/?#%"}}, "q=%21%27%28%29%7E%2F%3F%23%25"},
      {{{"q", "\xC3\xA9\xE2\x82\xAC"}}, "q=%C3%A9%E2%82%AC"},
      {{{"a b", "1"}, {"c", "2"}}, "a+b=1&c=2"},
  };
  for (const auto& test : cases) EXPECT_EQ(form_urlencode(test.pairs), test.expected);
}

}  // namespace
}  // namespace lumarind::url
