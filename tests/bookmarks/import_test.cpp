/*
 * Checks the path from a browser's exported bookmark page to a merged list: parsing the text,
 * reading it from disk, then merging it into the bookmarks already held. Tests of single links go
 * through `imported`, which puts a valid header in front and unwraps the result. Tests about the
 * marker, the byte order mark or an error call the parser or the file reader directly, because
 * they need the raw result. The merge test needs no HTML and builds both lists with
 * `add_bookmark`.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bookmarks/bookmarks.h"
#include "support/temp_folder.h"
#include "support/text.h"

namespace lumarind {
namespace {

using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;
using ::testing::ElementsAre;

// The first line carries the marker that the parser asks for, so the bodies under test need to
// hold nothing but links.
const std::string header =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";

std::vector<Bookmark> imported(const std::string& body) {
  // The result is either a list or an error. An error is recorded as a failure with its text, and
  // the empty list lets the caller's comparison go on, where a plain `std::get` would throw.
  ExportResult result = parse_bookmark_export(header + body);
  if (auto* error = std::get_if<ExportError>(&result)) {
    ADD_FAILURE() << error->text;
    return {};
  }
  return std::get<std::vector<Bookmark>>(result);
}

using lumarind::testing::repeat;

TEST(BookmarkExport, RecognizesTheMarkerInAnyCase) {
  const std::string link = "<a href=\"https://a.example/\">A</a>";
  for (const std::string_view doctype :
       {"<!DOCTYPE NETSCAPE-BOOKMARK-FILE-1>", "<!doctype netscape-bookmark-file-1>",
        "<!DOCTYPE Netscape-Bookmark-File-1>", "<!-- netscape-BOOKMARK-file-1 -->"}) {
    // The link follows the marker directly, which shows that the title, heading and list tags of a
    // real export are not required.
    const ExportResult result = parse_bookmark_export(std::string(doctype) + link);
    ASSERT_TRUE(std::holds_alternative<std::vector<Bookmark>>(result)) << doctype;
    EXPECT_THAT(std::get<std::vector<Bookmark>>(result),
                ElementsAre(Bookmark{"A", "https://a.example/"}));
  }
  // Near misses count as other pages: version 2, spaces in place of hyphens, a plain doctype and
  // empty text. Each gives the error, not an empty list.
  for (const std::string_view page :
       {"<!DOCTYPE html><a href=\"https://a.example/\">A</a>",
        "netscape-bookmark-file-2 <a href=\"https://a.example/\">A</a>", "netscape bookmark file 1",
        ""}) {
    EXPECT_EQ(parse_bookmark_export(page),
              ExportResult(ExportError{"Choose a browser bookmark export (HTML)."}))
        << page;
  }
}

TEST(BookmarkExport, CollectsAcceptableLinks) {
  struct Case {
    std::string body;
    // An empty list means that parsing worked and no link was accepted. A parsing error would fail
    // the test inside `imported`.
    std::vector<Bookmark> expected;
  };
  const Case cases[] = {
      {"<DT><A HREF=\"https://Upper.example\" ADD_DATE=\"1\">Upper</A>",
       {{"Upper", "https://upper.example/"}}},
      {"<a href=http://plain.example/>P</a><a href=\"javascript:alert(1)\">S</a>"
       "<a href=\"https://u:p@cred.example/\">C</a><a href=\"data:text/html,x\">D</a>"
       "<a href=\"ftp://f.example/\">F</a><a href=\"/relative\">R</a><a href=\"\">E</a>",
       {}},
      {"<a href=\"https://empty.example/\"></a><a href=\"https://blank.example/\">  \n\t </a>",
       {{"empty.example", "https://empty.example/"}, {"blank.example", "https://blank.example/"}}},
      {"<a href=\"https://q.example/?a=1&amp;b=2&lt;\">Q &amp; A &#x263A; &copy</a>",
       {{"Q & A \xE2\x98\xBA \xC2\xA9", "https://q.example/?a=1&b=2%3C"}}},
      {"<a href=\"https://dup.example/\">First</a><a href=\"https://DUP.example\">Second</a>",
       {{"First", "https://dup.example/"}}},
      {"<a href=\"https://nested.example/\"><b>Bold</b> and <i>italic</i></a>",
       {{"Bold and italic", "https://nested.example/"}}},
      {"<a href=\"https://first.example/\" href=\"https://second.example/\">T</a>",
       {{"T", "https://first.example/"}}},
      // A start tag without href cancels the pending anchor.
      {"<a href=\"https://cancelled.example/\">Open <a name=x>Other</a>"
       "<a href=\"https://kept.example/\">Kept</a>",
       {{"Kept", "https://kept.example/"}}},
      // A new anchor replaces an unclosed one.
      {"<a href=\"https://lost.example/\">Lost<a href=\"https://won.example/\">Won</a>",
       {{"Won", "https://won.example/"}}},
      {"<a href=\"https://unclosed.example/\">Never closed", {}},
      {"</a><a href=\"https://a.example/\">A</a></a>", {{"A", "https://a.example/"}}},
      {"<a href=\" https://spaced.example/x \">S</a>", {{"S", "https://spaced.example/x"}}},
      {"<a href=\"https://t.example/&#9;x\">Tab</a>", {}},
      {"<a href=\"https://bad.example/\">Bad \xFF\xFE bytes</a>",
       {{"Bad \xEF\xBF\xBD\xEF\xBF\xBD bytes", "https://bad.example/"}}},
      {"<!-- <a href=\"https://comment.example/\">C</a> -->", {}},
      {"<a href='https://single.example/'>Single</a>", {{"Single", "https://single.example/"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(imported(c.body), c.expected) << c.body;
}

TEST(BookmarkExport, TitlesGrowPieceByPieceUpToTheirLimit) {
  // With "é" taking two bytes, 250 of them are cut to 180 characters, which is 360 bytes, so this
  // limit counts characters and not bytes.
  const std::string a = "<a href=\"https://t.example/\">";
  // One piece contributes its first 180 characters.
  EXPECT_THAT(imported(a + repeat("\xC3\xA9", 250) + "</a>"),
              ElementsAre(Bookmark{repeat("\xC3\xA9", 180), "https://t.example/"}));
  // The first 180 characters of this single piece are all spaces, so "Name" is cut off and the
  // blank title gives way to the host.
  EXPECT_THAT(imported(a + std::string(200, ' ') + "Name</a>"),
              ElementsAre(Bookmark{"t.example", "https://t.example/"}));
  // Pieces are appended while the title is at most 719 bytes long.
  const std::string spaces = std::string(180, ' ') + "<b></b>";
  // Three pieces make 540 bytes, which leaves room for "Name"; the spaces around it are trimmed
  // afterwards.
  EXPECT_THAT(imported(a + repeat(spaces, 3) + "Name</a>"),
              ElementsAre(Bookmark{"Name", "https://t.example/"}));
  // Four pieces make 720 bytes, one above the limit, so "Name" is not appended and the host is
  // used.
  EXPECT_THAT(imported(a + repeat(spaces, 4) + "Name</a>"),
              ElementsAre(Bookmark{"t.example", "https://t.example/"}));
}

TEST(BookmarkExport, ByteOrderMarkAndLimits) {
  const std::string link = "<a href=\"https://a.example/\">A</a>";
  // A leading UTF-8 byte order mark must make no difference to the result.
  EXPECT_EQ(parse_bookmark_export("\xEF\xBB\xBF" + header + link),
            parse_bookmark_export(header + link));

  std::string many;
  for (int i = 0; i < 350; ++i) {
    many += "<DT><A HREF=\"https://s" + std::to_string(i) + ".example/\">S" + std::to_string(i) +
            "</A>\n";
  }
  const auto list = imported(many);
  // Of 350 distinct links the first 300 are kept in page order, so the last one is number 299.
  ASSERT_EQ(list.size(), 300u);
  EXPECT_EQ(list.back(), (Bookmark{"S299", "https://s299.example/"}));
}

TEST(BookmarkExport, ReadsFilesUpTo4MB) {
  TempFolder folder;
  const auto file = folder.path() / "export.html";
  const std::string body = header + "<a href=\"https://a.example/\">A</a>";
  // The padding brings the file to exactly `max_export_bytes`, which is still accepted. Newlines
  // add no links, so the result stays one bookmark.
  write_bytes(file, body + std::string(max_export_bytes - body.size(), '\n'));
  EXPECT_EQ(read_bookmark_export(file),
            ExportResult(std::vector<Bookmark>{{"A", "https://a.example/"}}));
  // One byte more is refused, so the limit itself is inclusive.
  write_bytes(file, body + std::string(max_export_bytes - body.size() + 1, '\n'));
  EXPECT_EQ(read_bookmark_export(file),
            ExportResult(ExportError{"Choose a bookmark export under 4 MB."}));
  EXPECT_EQ(read_bookmark_export(folder.path() / "missing.html"),
            ExportResult(ExportError{lumarind::testing::missing_file_message()}));
}

TEST(BookmarkImport, MergesIntoACopyAndCountsTheNewOnes) {
  std::vector<Bookmark> current;
  for (int i = 0; i < 290; ++i) {
    // Stops at the first refused bookmark, since the counts below assume exactly 290 entries.
    ASSERT_TRUE(add_bookmark(current, "", "https://old" + std::to_string(i) + ".example/"));
  }
  std::vector<Bookmark> incoming;
  // One address that is already present comes first, followed by 50 new ones.
  ASSERT_TRUE(add_bookmark(incoming, "Already", "https://old5.example/"));
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(add_bookmark(incoming, "New", "https://new" + std::to_string(i) + ".example/"));
  }
  // The duplicate takes no place, so 290 + 10 reaches the limit of 300. The remaining 40 are
  // dropped, and `added` counts just those that went in.
  const MergedBookmarks merged = merge_bookmarks(current, incoming);
  EXPECT_EQ(merged.added, 10u);
  ASSERT_EQ(merged.list.size(), 300u);
  // Existing entries keep their positions and new ones follow in incoming order.
  EXPECT_EQ(merged.list[289], current[289]);
  EXPECT_EQ(merged.list[290], (Bookmark{"New", "https://new0.example/"}));
  EXPECT_EQ(merged.list[299], (Bookmark{"New", "https://new9.example/"}));
  // The input list is unchanged, so a caller can discard the merged copy when saving fails.
  EXPECT_EQ(current.size(), 290u);
  EXPECT_EQ(import_notice(merged.added), "Imported 10 new HTTPS bookmarks");

  // A match goes by address: another title neither adds an entry nor renames the old one.
  const MergedBookmarks nothing = merge_bookmarks(current, {{"Again", "https://old1.example/"}});
  EXPECT_EQ(nothing.added, 0u);
  EXPECT_EQ(nothing.list, current);
  EXPECT_EQ(import_notice(0), "Imported 0 new HTTPS bookmarks");
}

}  // namespace
}  // namespace lumarind
