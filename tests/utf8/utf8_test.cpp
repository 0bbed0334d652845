/*
 * Feeds well-formed and malformed UTF-8 to the validity check, the lossy repair, the decoder, the
 * counting helpers and the ASCII lower-casing. Repair and decoder are held to the same rule, one
 * U+FFFD for each maximal ill-formed subpart, so their tables share many inputs and must agree on
 * how many replacements each gives.
 */
#include "utf8/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumarind::utf8 {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidityAndLossyReplacement) {
  struct Case {
    std::string input;
    bool valid;
    std::string replaced;
  };
  // E2 82 is a good start of a three-byte form, so the two bytes share one replacement; in ED A0
  // 80 the A0 is not allowed after ED, so each byte gets its own.
  const Case cases[] = {
      {"", true, ""},
      {"plain ASCII", true, "plain ASCII"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"a\x80"
       "b",
       false, "a" + fffd + "b"},
      {"\xC0\xAF", false, fffd + fffd},                        // overlong
      {"\xE0\x80\xAF", false, fffd + fffd + fffd},             // overlong
      {"\xED\xA0\x80", false, fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xE2\x82", false, fffd},                               // truncated at the end
      {"\xE2\x82x", false, fffd + "x"},                        // maximal subpart
      {"\xF0\x9F\x98", false, fffd},
      {"\xFF\xFE", false, fffd + fffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid(c.input), c.valid) << c.input;
    EXPECT_EQ(to_valid(c.input), c.replaced) << c.input;
    // Whatever went in, the repaired text must itself be valid.
    EXPECT_TRUE(is_valid(to_valid(c.input)));
  }
}

TEST(Utf8, DecodesScalarValuesAndMaximalSubparts) {
  const struct {
    std::string bytes;
    std::vector<std::uint32_t> code_points;
  } cases[] = {
      {"A\x7F", {0x41, 0x7F}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"\x80", {0xFFFD}},                          // lone continuation
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong lead, then a stray continuation
      {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // overlong three-byte form
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
      {"\xF5", {0xFFFD}},
      {"\xE2\x82", {0xFFFD}},  // truncated at the end
      {"\xE2\x82"
       "A",
       {0xFFFD, 0x41}},  // truncated, next character kept
      {"\xF0\x9F\x98"
       "\xC3\xA9",
       {0xFFFD, 0xE9}},
      {std::string("a\0b", 3), {0x61, 0, 0x62}},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the bytes, so ill-formed input stays readable in a failure message.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::vector<std::uint32_t> got;
    std::size_t offset = 0;
    while (offset < c.bytes.size()) {
      const Decoded decoded = decode_at(c.bytes, offset);
      // A zero length would leave offset where it is and loop forever, so the test stops here
      // instead.
      ASSERT_GT(decoded.length, 0u);
      got.push_back(decoded.code_point);
      offset += decoded.length;
    }
    EXPECT_EQ(got, c.code_points);
  }
}

TEST(Utf8, CountsScalarValues) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // The characters take 1, 2, 3, 4 and 1 bytes: two of them end at byte 3, four at byte 10, and a
  // count past the end gives the full 11 bytes.
  EXPECT_EQ(count_scalars(text), 5u);
  EXPECT_EQ(prefix_bytes(text, 0), 0u);
  EXPECT_EQ(prefix_bytes(text, 2), 3u);
  EXPECT_EQ(prefix_bytes(text, 4), 10u);
  EXPECT_EQ(prefix_bytes(text, 99), text.size());
  std::string encoded;
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'z'}) append(encoded, c);
  EXPECT_EQ(encoded, text);
}

TEST(Utf8, AsciiLowerLeavesEveryOtherByte) {
  // @ and [ border A to Z, so a range off by one would turn them into ` and {.
  EXPECT_EQ(ascii_lower("MP3 Wav @[`{"), "mp3 wav @[`{");
  EXPECT_EQ(ascii_lower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // É stays, T goes
  EXPECT_EQ(ascii_lower(""), "");
}

}  // namespace
}  // namespace lumarind::utf8
