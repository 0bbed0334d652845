/*
 * Checks bookmarks from entry to storage: cleaning a title and address on adding, finding and
 * removing by position, reading the tab-separated text, and saving to and loading from a profile
 * folder. Lists are mostly built through add_bookmark, so later expectations rely on its
 * normalized titles and addresses. The storage tests each use a temporary folder and compare raw
 * file bytes as well as loaded lists. The failure tests check that an unsuccessful save leaves
 * both the old file and the folder's contents as they were.
 */
#include "bookmarks/bookmarks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "files/files.h"
#include "support/temp_folder.h"
#include "support/text.h"

namespace lumarind {
namespace {

using lumarind::testing::folder_entries;
using lumarind::testing::read_bytes;
using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;
using ::testing::ElementsAre;

using lumarind::testing::repeat;

// Distinct for each i and already in normalized form, with a lower-case host and a final slash, so
// it is stored byte for byte. With an empty title, the bookmark is named after the host, such as
// "s0.example".
std::string numbered(std::size_t i) { return "https://s" + std::to_string(i) + ".example/"; }

TEST(AddBookmark, CleansTitlesAndNormalizesAddresses) {
  struct Case {
    std::string title, address;
    // Empty when the bookmark must be refused; the list then has to stay empty too.
    std::optional<Bookmark> expected;
  };
  const std::string host200 = repeat("abcdefghi.", 20);  // 200 characters
  // Controls go before trimming, so "\x01 lead" becomes "lead" without its space, and a title left
  // empty takes the host without the port. The 180 limit counts characters: 200 two-byte letters
  // keep 180, which is 360 bytes. The address prefix is 18 bytes, hence 2048 - 18 for an address
  // exactly at the limit. The row with 1,000 spaces has 1,019 bytes as given, but each space
  // becomes %20, which makes 3,019.
  const Case cases[] = {
      {"Example", "https://example.com/", Bookmark{"Example", "https://example.com/"}},
      {"  Padded \xE3\x80\x80", "https://EXAMPLE.com", Bookmark{"Padded", "https://example.com/"}},
      {repeat("\xC3\xA9", 200), "https://a.example/",
       Bookmark{repeat("\xC3\xA9", 180), "https://a.example/"}},
      {" \t \t ", "https://a.example/x?y", Bookmark{"a.example", "https://a.example/x?y"}},
      {"", "https://a.example:8443/", Bookmark{"a.example", "https://a.example:8443/"}},
      {"", "https://[::1]/", Bookmark{"[::1]", "https://[::1]/"}},
      {"", "https://" + host200 + "/",
       Bookmark{host200.substr(0, 180), "https://" + host200 + "/"}},
      {"Tab\there", "https://a.example/", Bookmark{"Tabhere", "https://a.example/"}},
      {"Line\r\nbreak\x7F\xC2\x9F", "https://a.example/",
       Bookmark{"Linebreak", "https://a.example/"}},
      {"\x01 lead", "https://a.example/", Bookmark{"lead", "https://a.example/"}},
      // The cut leaves no trailing white space.
      {std::string(179, 'x') + " tail", "https://a.example/",
       Bookmark{std::string(179, 'x'), "https://a.example/"}},
      {"Bad \xFF byte", "https://a.example/",
       Bookmark{"Bad \xEF\xBF\xBD byte", "https://a.example/"}},
      {"T", "https://a.example/a b", Bookmark{"T", "https://a.example/a%20b"}},
      {"T", "http://a.example/", std::nullopt},
      {"T", "HTTPS://a.example/", Bookmark{"T", "https://a.example/"}},
      {"T", "https://user@a.example/", std::nullopt},
      {"T", "https://:pw@a.example/", std::nullopt},
      {"T", "javascript:alert(1)", std::nullopt},
      {"T", "a.example", std::nullopt},  // no scheme here
      {"T", "\thttps://a.example/", std::nullopt},
      {"T", "https://a.example/\x01", std::nullopt},
      {"T", "https://a.example/\xC2\x85", std::nullopt},
      {"T", "https://a.example\\x", std::nullopt},
      {"T", "https://exa mple.com/", std::nullopt},
      {"T", "https://a.example/\xFF", std::nullopt},
      {"T", "https://a.example/" + std::string(2048 - 18, 'p'),
       Bookmark{"T", "https://a.example/" + std::string(2048 - 18, 'p')}},
      {"T", "https://a.example/" + std::string(2049 - 18, 'p'), std::nullopt},
      // Within 2,048 bytes as given, beyond it once percent-encoded.
      {"T", "https://a.example/" + std::string(1000, ' ') + "x", std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Bookmark> list;
    const bool added = add_bookmark(list, c.title, c.address);
    EXPECT_EQ(added, c.expected.has_value()) << c.title << " | " << c.address.substr(0, 60);
    // A wrong outcome is already reported above; the double test only keeps an empty `expected`
    // from being dereferenced.
    if (added && c.expected) {
      EXPECT_THAT(list, ElementsAre(*c.expected)) << c.title;
    }
    if (!added) {
      EXPECT_TRUE(list.empty());
    }
  }
}

TEST(AddBookmark, RefusesDuplicatesAfterNormalizationAndTheThreeHundredFirst) {
  std::vector<Bookmark> list;
  ASSERT_TRUE(add_bookmark(list, "First", "https://dup.example/"));
  // A different case, a missing slash and the default port all normalize to the address already
  // stored. The title plays no part in the comparison.
  for (const char* same :
       {"https://DUP.example", "https://dup.example:443/", "https://dup.example/"}) {
    EXPECT_FALSE(add_bookmark(list, "Again", same)) << same;
  }
  EXPECT_TRUE(add_bookmark(list, "Other path", "https://dup.example/a"));
  EXPECT_EQ(list.size(), 2u);

  // Start from an empty list again, so that exactly 300 additions reach the limit.
  list.clear();
  for (std::size_t i = 0; i < 300; ++i) ASSERT_TRUE(add_bookmark(list, "", numbered(i)));
  EXPECT_FALSE(add_bookmark(list, "", numbered(300)));
  EXPECT_EQ(list.size(), 300u);
  // The extra bookmark is turned away rather than pushing out an older one.
  EXPECT_EQ(list.back().address, numbered(299));
}

TEST(FindAndRemoveBookmark, WorkOnPositions) {
  std::vector<Bookmark> list;
  for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(add_bookmark(list, "", numbered(i)));
  // The search doesn't normalize its argument, so a caller has to pass the address in its stored
  // form, as the two failing lookups below show.
  EXPECT_EQ(find_bookmark(list, numbered(1)), 1u);
  EXPECT_EQ(find_bookmark(list, "https://S1.example/"), std::nullopt);  // byte for byte
  EXPECT_EQ(find_bookmark(list, "https://s1.example"), std::nullopt);
  remove_bookmark(list, 1);
  EXPECT_THAT(
      list, ElementsAre(Bookmark{"s0.example", numbered(0)}, Bookmark{"s2.example", numbered(2)}));
  // A position past the end is ignored.
  remove_bookmark(list, 7);
  EXPECT_EQ(list.size(), 2u);
  // Removal closes the gap: the third bookmark has moved from position 2 to 1, so positions held
  // from before a removal are stale.
  EXPECT_EQ(find_bookmark(list, numbered(2)), 1u);
}

TEST(ParseBookmarks, ReadsLinesLeniently) {
  // The first tab ends the title and the rest of the line is the address. "Two tabs" therefore
  // gets an address that starts with a tab, and "Title with" gets one that starts with "tab"; both
  // are refused. "Dup" normalizes to the address of "One". Of the two carriage returns after "CR
  // only" one is removed, and the other spoils the address. A bad line is skipped without ending
  // the reading, and the last line needs no line feed.
  const std::string text =
      "One\thttps://one.example/\n"
      "no tab here\n"
      "\n"
      "Two tabs\t\thttps://two.example/\n"
      "Plain\thttp://plain.example/\n"
      "Dup\thttps://ONE.example\n"
      "\thttps://untitled.example/path\r\n"
      "Title with\ttab\thttps://x.example/\n"
      "CR only\thttps://cr.example/\r\r\n"
      "Last\thttps://last.example/";
  EXPECT_THAT(parse_bookmarks(text),
              ElementsAre(Bookmark{"One", "https://one.example/"},
                          Bookmark{"untitled.example", "https://untitled.example/path"},
                          Bookmark{"Last", "https://last.example/"}));
  std::string crlf;
  // Puts a carriage return before each line feed; both forms must parse to the same list.
  for (char c : std::string("A\thttps://a.example/\nB\thttps://b.example/\n")) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(parse_bookmarks(crlf),
            parse_bookmarks("A\thttps://a.example/\nB\thttps://b.example/\n"));
  // Ill-formed UTF-8 differs from a bad line: one such byte empties the whole result, including
  // the good first line.
  EXPECT_TRUE(parse_bookmarks("A\thttps://a.example/\nB \xFF\thttps://b.example/\n").empty());
  EXPECT_TRUE(parse_bookmarks("").empty());
}

TEST(ParseBookmarks, RemovesACarriageReturnOnlyBeforeALineFeed) {
  // Without an LF after it, a CR stays in the address, which refuses it.
  EXPECT_THAT(parse_bookmarks("A\thttps://a.example/\r\nB\thttps://b.example/\r"),
              ElementsAre(Bookmark{"A", "https://a.example/"}));
  // The same text with the final line feed added keeps the second bookmark, so the missing line
  // feed alone caused the loss above.
  EXPECT_THAT(
      parse_bookmarks("A\thttps://a.example/\r\nB\thttps://b.example/\r\n"),
      ElementsAre(Bookmark{"A", "https://a.example/"}, Bookmark{"B", "https://b.example/"}));
}

TEST(ParseBookmarks, KeepsTheFirstThreeHundred) {
  std::string text;
  for (std::size_t i = 0; i < 400; ++i) {
    const std::string number = std::to_string(i);
    text += "T" + number + "\t" + numbered(i) + "\n";
  }
  const auto list = parse_bookmarks(text);
  ASSERT_EQ(list.size(), 300u);
  // The lines beyond the limit are ignored, so the list ends with number 299 and not 399.
  EXPECT_EQ(list.back(), (Bookmark{"T299", numbered(299)}));
}

TEST(LoadBookmarks, ReadsTheFirst900000BytesAndDropsTheCutLine) {
  TempFolder folder;
  const std::string first = "Kept\thttps://kept.example/\n";
  // A bookmark whose address is cut, and a line cut inside a two-byte character.
  for (const std::string& tail : {std::string("Cut\thttps://cut.example/abcdefgh\n"),
                                  std::string("\xC3\xA9\xC3\xA9\xC3\xA9\n")}) {
    std::string text = first;
    // Fills up to 899,995 bytes with lines that hold no tab and so yield no bookmark. The last
    // round can overshoot by its line feed, which the resize cuts off; the byte now at the end is
    // then turned into a line feed, so the tail starts a line of its own.
    while (text.size() < 900'000 - 5)
      text += std::string(std::min<std::size_t>(1000, 900'000 - 5 - text.size()), 'x') + "\n";
    text.resize(900'000 - 5);
    text.back() = '\n';
    // Only five bytes of the tail lie within the limit. The first tail is cut to "Cut", a tab and
    // "h"; the second to two whole characters and half of a third. That half would make the text
    // ill-formed and empty the list, so the cut line has to go before the text is checked.
    text += tail;
    write_bytes(folder.path() / "bookmarks-v1.txt", text);
    EXPECT_THAT(load_bookmarks(folder.path()),
                ElementsAre(Bookmark{"Kept", "https://kept.example/"}))
        << tail;
  }
  // The same bytes as a whole file are read to the end.
  write_bytes(folder.path() / "bookmarks-v1.txt", first + "Cut\thttps://cut.example/abc");
  // An unfinished last line is dropped only when the size limit cut it; here it is a full bookmark
  // without a line feed.
  EXPECT_EQ(load_bookmarks(folder.path()).size(), 2u);
  std::filesystem::remove(folder.path() / "bookmarks-v1.txt");
  // A missing file reads as an empty list.
  EXPECT_TRUE(load_bookmarks(folder.path()).empty());
}

TEST(SaveBookmarks, WritesLinesAndLoadsBackTheSameList) {
  TempFolder folder;
  std::vector<Bookmark> list;
  ASSERT_TRUE(add_bookmark(list, "Tab\tin title", "https://A.example"));
  ASSERT_TRUE(add_bookmark(list, "\x01 \xC3\xA9t\xC3\xA9 ", "https://b.example/p?q=1#f"));
  // Cutting at 180 characters would leave a space at the end. It has to be trimmed when adding, or
  // the title would change on being read back and the comparison below would fail.
  ASSERT_TRUE(add_bookmark(list, std::string(179, 'y') + " z", "https://c.example/"));
  ASSERT_TRUE(add_bookmark(list, "", "https://" + repeat("abcdefghi.", 20) + "/"));
  // Neither "new" nor "profile" exists yet; saving creates both levels.
  ASSERT_TRUE(save_bookmarks(folder.path() / "new" / "profile", list));
  const auto file = folder.path() / "new" / "profile" / "bookmarks-v1.txt";
  const std::string first = read_bytes(file);
  EXPECT_TRUE(first.starts_with(
      "Tabin title\thttps://a.example/\n\xC3\xA9t\xC3\xA9\thttps://b.example/p?q=1#f\n"))
      << first;
  EXPECT_EQ(first.back(), '\n');
  const auto loaded = load_bookmarks(folder.path() / "new" / "profile");
  EXPECT_EQ(loaded, list);
  // Saving what was loaded must give identical bytes, so cleaning and normalizing a second time
  // changes nothing.
  ASSERT_TRUE(save_bookmarks(folder.path() / "new" / "profile", loaded));
  EXPECT_EQ(read_bytes(file), first);
  // No temporary file may remain beside the saved one.
  EXPECT_EQ(folder_entries(folder.path() / "new" / "profile"),
            std::set<std::string>{"bookmarks-v1.txt"});

  // An empty list is a valid save and leaves an empty file.
  ASSERT_TRUE(save_bookmarks(folder.path(), {}));
  EXPECT_EQ(read_bytes(folder.path() / "bookmarks-v1.txt"), "");
}

TEST(SaveBookmarks, FailedSaveKeepsTheOldFile) {
  using files::Step;
  // Each round breaks a single step of the write, in a new folder, so that one failure can't
  // affect the next.
  for (const Step failing :
       {Step::Folder, Step::Create, Step::Write, Step::Flush, Step::Close, Step::Rename}) {
    TempFolder folder;
    std::vector<Bookmark> list;
    ASSERT_TRUE(add_bookmark(list, "Old", "https://old.example/"));
    ASSERT_TRUE(save_bookmarks(folder.path(), list));
    const std::string before = read_bytes(folder.path() / "bookmarks-v1.txt");
    std::vector<Bookmark> changed = list;
    ASSERT_TRUE(add_bookmark(changed, "New", "https://new.example/"));

    // The hook is asked at each step; an error number makes that step fail, and 0 lets it proceed.
    files::set_fault_hook([failing](Step step) { return step == failing ? ENOSPC : 0; });
    const files::WriteOutcome out = save_bookmarks(folder.path(), changed);
    // Removed before the checks, because a failing ASSERT leaves the test at once and the hook
    // would go on breaking later saves.
    files::set_fault_hook(nullptr);

    ASSERT_FALSE(out) << static_cast<int>(failing);
    EXPECT_EQ(out.error->code, ENOSPC);
    EXPECT_EQ(read_bytes(folder.path() / "bookmarks-v1.txt"), before);
    // A temporary file created before the failing step must have been removed again.
    EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"bookmarks-v1.txt"});
    EXPECT_EQ(load_bookmarks(folder.path()), list);
  }
}

TEST(SaveBookmarks, ReadOnlyProfileFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempFolder folder;
  std::vector<Bookmark> list;
  ASSERT_TRUE(add_bookmark(list, "Old", "https://old.example/"));
  ASSERT_TRUE(save_bookmarks(folder.path(), list));
  // Without write permission on the folder no entry can be created or renamed, so the save fails
  // although the old file itself could still be written. Reading stays possible.
  std::filesystem::permissions(
      folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::vector<Bookmark> changed = list;
  ASSERT_TRUE(add_bookmark(changed, "New", "https://new.example/"));
  // EXPECT rather than ASSERT, so that the permissions are restored below even when this check
  // fails; the temporary folder couldn't be emptied otherwise.
  EXPECT_FALSE(save_bookmarks(folder.path(), changed));
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(load_bookmarks(folder.path()), list);
  EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"bookmarks-v1.txt"});
}

}  // namespace
}  // namespace lumarind
