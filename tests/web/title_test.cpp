/*
 * Feeds sanitize_title raw titles and compares the result with the exact bytes expected. A table
 * covers which control and bidirectional characters are dropped, which neighbours stay and how
 * ill-formed bytes are replaced; a second test shows that the limit of 140 is counted in
 * characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "utf8/utf8.h"
#include "web/web.h"

namespace lumarind {
namespace {

struct TitleCase {
  const char* name;
  std::string title;
  std::string expected;
};

TEST(SanitizeTitle, DropsControlsAndBidiAndKeepsTheFirst140Characters) {
  const std::string a140(140, 'a');
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows, so \x80b would not be the byte 80 and a letter b.
  const TitleCase cases[] = {
      {"plain", "Hello, world", "Hello, world"},
      {"long", std::string(200, 'x'), std::string(140, 'x')},
      {"tab and newlines", "One\tTwo\r\nThree", "OneTwoThree"},
      {"only controls", "\x01\x02\t\n\x1f\x7f", ""},
      {"C1 controls",
       "a\xc2\x80"
       "b\xc2\x9f"
       "c\xc2\xa0",
       "abc\xc2\xa0"},
      {"bidi overrides",
       "\xe2\x80\xae"
       "evil\xe2\x80\xac"
       ".exe",
       "evil.exe"},
      {"bidi embeddings kept apart from LRM",
       "\xe2\x80\xaa"
       "a\xe2\x80\x8e"
       "b\xe2\x80\xad",
       "a\xe2\x80\x8e"
       "b"},
      {"isolates", "\xe2\x81\xa6x\xe2\x81\xa7y\xe2\x81\xa8z\xe2\x81\xa9", "xyz"},
      {"neighbours of the ranges kept", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      // The limit counts what is kept, not what was dropped on the way.
      {"limit after dropping", std::string(30, '\n') + a140 + "tail", a140},
      {"ill-formed bytes",
       "a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
  };
  for (const TitleCase& c : cases) {
    EXPECT_EQ(sanitize_title(c.title), c.expected) << c.name;
  }
}

TEST(SanitizeTitle, CountsCharactersNotBytes) {
  std::string title;
  // This makes 600 bytes. A limit of 140 bytes would keep 35 of these characters, while the
  // expected 140 characters take 560 bytes.
  for (int i = 0; i < 150; ++i) title += "\xf0\x9f\x98\x80";  // U+1F600, four bytes each
  const std::string clean = sanitize_title(title);
  EXPECT_TRUE(utf8::is_valid(clean));
  EXPECT_EQ(utf8::count_scalars(clean), 140u);
}

}  // namespace
}  // namespace lumarind
