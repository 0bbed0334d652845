/*
 * Checks how settings pass between JSON text, a Preferences record and the file shell-v1.json. The
 * first tests parse literals and compare single fields. Later ones save records to a temporary
 * folder and load them back. Reading is expected to be forgiving: an unusable value leaves its own
 * default, refused links are skipped, and damaged text gives a whole default record. Saving is
 * expected to be strict: it reports the failing step's error and leaves the previous file as it
 * was.
 */
#include "preferences/preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "config/build_settings.h"
#include "files/files.h"
#include "support/temp_folder.h"
#include "support/text.h"

namespace lumarind {
namespace {

using lumarind::testing::folder_entries;
using lumarind::testing::folder_permissions_stop_writes;
using lumarind::testing::read_bytes;
using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;
using ::testing::ElementsAre;

using lumarind::testing::repeat;

TEST(MakeShortcut, AcceptsAndNormalizes) {
  struct Case {
    std::string name, address;
    // An empty optional means that the pair is refused as a whole; otherwise the trimmed name and
    // the rewritten address must both match.
    std::optional<Shortcut> expected;
  };
  // The limit on names counts characters, not bytes: these 64 bytes pass, while adding one plain
  // letter makes 33 characters and is refused.
  const std::string name32 = repeat("\xC3\xA9", 32);  // 32 characters, 64 bytes
  const Case cases[] = {
      {"  Mail  ", "  Example.COM  ", Shortcut{"Mail", "https://example.com/"}},
      {"\xE3\x80\x80News\xC2\xA0", "\xC2\x85news.example\xE2\x80\xA8",
       Shortcut{"News", "https://news.example/"}},
      {"My site", "HTTPS://Example.com:443/x", Shortcut{"My site", "https://example.com/x"}},
      {"Port", "example.com:8443", Shortcut{"Port", "https://example.com:8443/"}},
      {name32, "example.com", Shortcut{name32, "https://example.com/"}},
      {name32 + "e", "example.com", std::nullopt},  // 33 characters
      {"", "example.com", std::nullopt},
      {"   ", "example.com", std::nullopt},
      {"Name", "", std::nullopt},
      {"Name", "http://example.com/", std::nullopt},
      {"Name", "ftp://example.com/", std::nullopt},
      {"Name", "https://user:pw@example.com/", std::nullopt},
      {"Name", "user@example.com", std::nullopt},  // becomes a URL with credentials
      {"Name", "example.com/a b", std::nullopt},   // white space inside
      {"Name", "example.com/a\tb", std::nullopt},
      {"Name", "example.com/\xC2\x85x", std::nullopt},  // U+0085
      {"Name", "example.com/\xC2\x9Fx", std::nullopt},  // C1 control
      {"Na\x01me", "example.com", std::nullopt},
      {"Na\x7Fme", "example.com", std::nullopt},
      {"Name", "javascript:alert(1)", std::nullopt},
      {"Name", "https://", std::nullopt},
      {"Name", "https://exa mple.com/", std::nullopt},
      {"Bad \xFF", "example.com", std::nullopt},  // not UTF-8
      // 2,048 bytes is the longest address, as typed and as stored.
      {"Name", "https://example.com/" + std::string(2028, 'a'),
       Shortcut{"Name", "https://example.com/" + std::string(2028, 'a')}},
      {"Name", "https://example.com/" + std::string(2029, 'a'), std::nullopt},
      {"Name", "example.com/" + std::string(2029, 'a'), std::nullopt},
      // Short enough as typed, but longer than 2,048 bytes once percent-encoded.
      {"Name", "example.com/" + repeat("\xC3\xA9", 1000), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_shortcut(c.name, c.address), c.expected) << c.name << " | " << c.address;
  }
}

TEST(Preferences, DefaultsHaveTheFourShortcuts) {
  const Preferences defaults;
  // ElementsAre fixes the order as well as the number of the links.
  EXPECT_THAT(defaults.links,
              ElementsAre(Shortcut{"KOVA", std::string(config::kova_base)},
                          Shortcut{"YouTube", std::string(config::shortcut_youtube)},
                          Shortcut{"Spotify", std::string(config::shortcut_spotify)},
                          Shortcut{"GitHub", std::string(config::shortcut_github)}));
  EXPECT_EQ(defaults.theme, 0u);
  EXPECT_EQ(defaults.orbit, 0u);
  EXPECT_TRUE(defaults.motion);
  EXPECT_EQ(defaults.notes, "");
}

TEST(Preferences, ThemeAndOrbitTakeOnlyNonNegativeIntegers) {
  struct Case {
    std::string value;
    // One literal is fed to both keys because their ranges differ: a theme above 4 falls back to
    // 0, while a larger orbit is capped at 99,999.
    std::uint32_t theme, orbit;
  };
  // The written form counts, so 2.0 and 1e0 are refused although their values are whole.
  // 4294967296 is 2^32 and would wrap to 0 in 32 bits, so the cap has to be applied before the
  // value is narrowed.
  const Case cases[] = {
      {"0", 0, 0},
      {"4", 4, 4},
      {"2", 2, 2},
      {"5", 0, 5},
      {"7", 0, 7},
      {"\"2\"", 0, 0},
      {"-1", 0, 0},
      {"-3", 0, 0},
      {"2.5", 0, 0},
      {"2.0", 0, 0},
      {"1e0", 0, 0},
      {"true", 0, 0},
      {"null", 0, 0},
      {"[1]", 0, 0},
      {"-0", 0, 0},
      {"99999", 0, 99'999},
      {"123456", 0, 99'999},
      {"4294967296", 0, 99'999},
      {"123456789012345678901234567890", 0, 99'999},
      {"-123456789012345678901234567890", 0, 0},
  };
  for (const Case& c : cases) {
    const Preferences loaded =
        parse_preferences(R"({"theme":)" + c.value + R"(,"orbit":)" + c.value + "}");
    EXPECT_EQ(loaded.theme, c.theme) << c.value;
    EXPECT_EQ(loaded.orbit, c.orbit) << c.value;
  }
}

TEST(Preferences, MotionAndNotes) {
  // Motion is on by default, so only a real JSON false can turn it off; the string "false" and the
  // number 0 leave it on.
  EXPECT_FALSE(parse_preferences(R"({"motion":false})").motion);
  EXPECT_TRUE(parse_preferences(R"({"motion":true})").motion);
  EXPECT_TRUE(parse_preferences(R"({"motion":"false"})").motion);
  EXPECT_TRUE(parse_preferences(R"({"motion":0})").motion);

  EXPECT_EQ(parse_preferences(R"({"notes":"a\nb\u00e9\"q\\"})").notes, "a\nb\xC3\xA9\"q\\");
  EXPECT_EQ(parse_preferences(R"({"notes":5})").notes, "");
  // 40,000 characters of two bytes each keep their first 32,000 characters.
  const std::string long_notes = repeat("\xC3\xA9", 40'000);
  // The cut counts characters: 32,000 of them are 64,000 bytes here, and a cut by bytes could also
  // split a character in two.
  EXPECT_EQ(parse_preferences(R"({"notes":")" + long_notes + "\"}").notes,
            repeat("\xC3\xA9", 32'000));
}

TEST(Preferences, LinksReplaceTheDefaultsEntryByEntry) {
  // An empty array is a valid choice and removes every link, whereas a missing key or a value of
  // another type keeps the default list.
  EXPECT_TRUE(parse_preferences(R"({"links":[]})").links.empty());
  EXPECT_EQ(parse_preferences(R"({"theme":1})").links, default_shortcuts());
  EXPECT_EQ(parse_preferences(R"({"links":{"a":"b"}})").links, default_shortcuts());
  EXPECT_EQ(parse_preferences(R"({"links":"x"})").links, default_shortcuts());

  // An entry needs two leading strings that form a valid shortcut, and whatever follows them is
  // ignored. Of these twelve, only the first, tenth and last qualify. The last equals the first
  // once trimmed, which shows that duplicates are kept.
  const Preferences loaded = parse_preferences(R"({"links":[
      ["  Docs  ", "  docs.example  "],
      ["Plain", "http://plain.example/"],
      ["Single"],
      ["", "empty-name.example"],
      ["Space", "space.example/a b"],
      ["123456789012345678901234567890123", "long-name.example"],
      [1, "number.example"],
      ["Number", 2],
      "not an array",
      ["Extra", "https://extra.example/x", "ignored", 3],
      [["Nested"], "nested.example"],
      ["Docs", "docs.example"]
  ]})");
  EXPECT_THAT(loaded.links, ElementsAre(Shortcut{"Docs", "https://docs.example/"},
                                        Shortcut{"Extra", "https://extra.example/x"},
                                        Shortcut{"Docs", "https://docs.example/"}));
}

TEST(Preferences, OnlyTheFirstHundredLinksAreLookedAt) {
  // Puts the refused entries first and numbers straight through both groups, so links_of(60, 90)
  // has its first valid link at n60.
  auto links_of = [](std::size_t invalid, std::size_t valid) {
    std::string text = R"({"links":[)";
    for (std::size_t i = 0; i < invalid + valid; ++i) {
      if (i > 0) text += ',';
      text += i < invalid
                  ? R"(["bad","http://x.example/"])"
                  : R"(["n)" + std::to_string(i) + R"(","s)" + std::to_string(i) + R"(.example"])";
    }
    return parse_preferences(text + "]}").links;
  };
  const auto first = links_of(0, 150);
  // The check must stop the test on failure, because front() and back() need a vector that is not
  // empty.
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(first.front(), (Shortcut{"n0", "https://s0.example/"}));
  EXPECT_EQ(first.back(), (Shortcut{"n99", "https://s99.example/"}));
  // Refused elements still count towards the hundred.
  EXPECT_EQ(links_of(60, 90).size(), 40u);
}

TEST(Preferences, DamagedFilesGiveDefaults) {
  const Preferences defaults;
  // Many of these carry theme 3, which differs from the default 0, so keeping a part read before
  // the damage would show. The million open brackets would exhaust the stack of a parser that
  // recurses without a depth limit.
  const std::string cases[] = {
      "",
      "not json",
      R"({"theme":3)",
      R"({"theme":3} x)",
      R"({"theme":3,})",
      R"([{"theme":3}])",
      R"("text")",
      "3",
      "null",
      "{\"theme\":3,\"notes\":\"\xFF\"}",          // not UTF-8
      "{\"theme\":3,\"notes\":\"\xED\xA0\x80\"}",  // an encoded surrogate
      R"({"theme":3,"notes":"\ud800"})",           // an escaped lone surrogate
      R"({"theme":3} /* comment */)",
      std::string(1'000'000, '['),
  };
  for (const std::string& text : cases) {
    // The cut keeps the failure message short for the million-byte case.
    EXPECT_EQ(parse_preferences(text), defaults) << text.substr(0, 40);
  }
  // A byte-order mark does not stop the file from loading; deep values are ignored.
  EXPECT_EQ(parse_preferences("\xEF\xBB\xBF{\"theme\":3}").theme, 3u);
  EXPECT_EQ(
      parse_preferences(R"({"x":[[[[[[1]]]]]],"theme":3,"links":[["a","a.example",[[]]]]})").theme,
      3u);
}

TEST(Preferences, LoadsAFileOfExactlyTheLimit) {
  TempFolder folder;
  const std::string body = R"({"theme":2})";
  // Trailing spaces are legal JSON white space, so the 11-byte body can be padded to any size and
  // still parse.
  std::string exact = body + std::string(max_preferences_bytes - body.size(), ' ');
  write_bytes(folder.path() / "shell-v1.json", exact);
  EXPECT_EQ(load_preferences(folder.path()).theme, 2u);
  // One more space leaves the JSON valid, so only the size can be the reason for getting defaults.
  write_bytes(folder.path() / "shell-v1.json", exact + " ");
  EXPECT_EQ(load_preferences(folder.path()), Preferences{});
  std::filesystem::remove(folder.path() / "shell-v1.json");
  EXPECT_EQ(load_preferences(folder.path()), Preferences{});
  EXPECT_EQ(load_preferences(folder.path() / "missing" / "profile"), Preferences{});
}

TEST(Preferences, WritesCompactJsonInKeyOrder) {
  Preferences p;
  p.links = {Shortcut{"A \"q\" \\", "https://a.example/"},
             Shortcut{"\xC3\xA9t\xC3\xA9", "https://b.example/p"}};
  p.notes = "line\nnext\ttab\x01\x7F/\xE2\x82\xAC";
  p.theme = 3;
  p.orbit = 4521;
  p.motion = false;
  EXPECT_EQ(serialize_preferences(p),
            R"({"links":[["A \"q\" \\","https://a.example/"],["été","https://b.example/p"]],)"
            R"("motion":false,"notes":"line\nnext\ttab\u0001)"
            "\x7F"
            R"(/€","orbit":4521,"theme":3})");

  Preferences empty;
  // A new record already holds the four default links, so they must be removed to get an empty
  // array.
  empty.links.clear();
  EXPECT_EQ(serialize_preferences(empty),
            R"({"links":[],"motion":true,"notes":"","orbit":0,"theme":0})");
}

TEST(Preferences, SaveThenLoadGivesTheSameRecordAndTheSameBytes) {
  TempFolder folder;
  // A file in another order with extra keys.
  write_bytes(folder.path() / "shell-v1.json",
              R"({"theme":4,"extra":{"a":1},"orbit":77,"notes":"n\u00e9","motion":false,)"
              R"("links":[[" X ","x.example"],["Y","https://Y.example/q?a=1#f"]],"zzz":0})");
  const Preferences loaded = load_preferences(folder.path());
  EXPECT_EQ(loaded.theme, 4u);
  ASSERT_TRUE(save_preferences(folder.path(), loaded));
  const std::string first = read_bytes(folder.path() / "shell-v1.json");
  // Saving drops unknown keys, sorts the rest and stores normalized values: " X " has become "X"
  // and the host Y.example is in lower case.
  EXPECT_EQ(first, R"({"links":[["X","https://x.example/"],["Y","https://y.example/q?a=1#f"]],)"
                   R"("motion":false,"notes":"né","orbit":77,"theme":4})");
  const Preferences reloaded = load_preferences(folder.path());
  EXPECT_EQ(reloaded, loaded);
  ASSERT_TRUE(save_preferences(folder.path(), reloaded));
  // Normalizing and writing a second time must change nothing, or the file would drift with each
  // save.
  EXPECT_EQ(read_bytes(folder.path() / "shell-v1.json"), first);
  EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"shell-v1.json"});
}

TEST(Preferences, FailedSaveKeepsTheOldFile) {
  using files::Step;
  for (const Step failing :
       {Step::Folder, Step::Create, Step::Write, Step::Flush, Step::Close, Step::Rename}) {
    TempFolder folder;
    Preferences old_prefs;
    old_prefs.theme = 1;
    // This save runs before the hook is set, so that there is an old file to protect.
    ASSERT_TRUE(save_preferences(folder.path(), old_prefs));
    const std::string before = read_bytes(folder.path() / "shell-v1.json");

    // The hook is asked at each step and answers with an error code; 0 lets the step go on.
    files::set_fault_hook([failing](Step step) { return step == failing ? EACCES : 0; });
    Preferences changed = old_prefs;
    changed.theme = 2;
    const files::WriteOutcome out = save_preferences(folder.path(), changed);
    // The hook is set by a free function, not on an object, so it is removed before the
    // assertions: one that ends the test early would otherwise leave it active for later saves.
    files::set_fault_hook(nullptr);

    // This has to be an assertion because out.error is dereferenced next.
    ASSERT_FALSE(out) << static_cast<int>(failing);
    EXPECT_EQ(out.error->code, EACCES);
    EXPECT_EQ(read_bytes(folder.path() / "shell-v1.json"), before);
    // A single entry shows that the failed attempt left no temporary file behind.
    EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"shell-v1.json"});
    EXPECT_EQ(load_preferences(folder.path()).theme, 1u);
  }
}

TEST(Preferences, ReadOnlyProfileFolder) {
  // A privileged user can write whatever the mode bits say, and then the save below would succeed.
  if (!folder_permissions_stop_writes()) GTEST_SKIP() << "folder permissions do not stop writes here";
  TempFolder folder;
  Preferences old_prefs;
  old_prefs.theme = 1;
  ASSERT_TRUE(save_preferences(folder.path(), old_prefs));
  // Execute permission stays, since without it the files in the folder could not be opened at all.
  std::filesystem::permissions(
      folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  Preferences changed = old_prefs;
  changed.theme = 2;
  // A non-fatal check lets the test go on and restore the permissions even if it fails.
  EXPECT_FALSE(save_preferences(folder.path(), changed));
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(load_preferences(folder.path()).theme, 1u);
  EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"shell-v1.json"});
}

}  // namespace
}  // namespace lumarind
