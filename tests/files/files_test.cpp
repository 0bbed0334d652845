/*
 * Checks reading a file up to a byte limit, replacing a file as a whole, and deleting temporary
 * files that dead processes left behind. A save writes to a temporary file named for its process
 * and renames it over the target, so the old content stays until the last step. Tests that touch
 * the disk work in a folder of their own and compare both the bytes and the names left there, so a
 * forgotten temporary file shows up. A fault hook, asked at each step of a save, makes chosen
 * steps fail.
 */
#include "files/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/temp_folder.h"

namespace lumarind::files {
namespace {

using lumarind::testing::folder_entries;
using lumarind::testing::folder_permissions_stop_writes;
using lumarind::testing::folder_read_code;
using lumarind::testing::missing_file_code;
using lumarind::testing::missing_file_message;
using lumarind::testing::read_bytes;
using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;

// Installs a fault hook for the lifetime of the object.
struct ScopedFault {
  explicit ScopedFault(FaultHook hook) { set_fault_hook(std::move(hook)); }
  // Runs even when an ASSERT leaves the test early, so a failing hook never reaches the next test.
  ~ScopedFault() { set_fault_hook(nullptr); }
};

TEST(ReadBounded, TellsFilesAtAndOverTheLimitApart) {
  TempFolder folder;
  const std::size_t limit = 100'000;  // more than one read chunk
  struct Case {
    std::size_t size;
    // The number of leading bytes the read must return.
    std::size_t kept;
    bool larger;
  };
  // A file of exactly the limit is not larger, while one byte more is: 100,001 bytes give the
  // first 100,000 and set the flag. The reader therefore has to look past the limit without
  // returning what it finds there.
  const Case cases[] = {
      {0, 0, false},
      {limit - 1, limit - 1, false},
      {limit, limit, false},
      {limit + 1, limit, true},
      {3 * limit, limit, true},
  };
  for (const Case& c : cases) {
    std::string content(c.size, 'x');
    // Running through the alphabet makes lost, repeated or shifted bytes visible, which a row of
    // equal letters would hide.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    write_bytes(folder.path() / "data", content);
    const ReadOutcome out = read_bounded(folder.path() / "data", limit);
    ASSERT_TRUE(out) << c.size;
    EXPECT_EQ(out.bytes, content.substr(0, c.kept)) << c.size;
    EXPECT_EQ(out.larger, c.larger) << c.size;
  }
}

TEST(ReadBounded, ReportsTheSystemError) {
  TempFolder folder;
  const ReadOutcome missing = read_bounded(folder.path() / "absent", 10);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error->code, missing_file_code);
  EXPECT_EQ(missing.error->message, missing_file_message());

  const ReadOutcome directory = read_bounded(folder.path(), 10);
  ASSERT_FALSE(directory);
  // Opening or reading a folder as a file gives a different code on each system, so the expected
  // one comes from the test support.
  EXPECT_EQ(directory.error->code, folder_read_code);
}

TEST(ReplaceFile, CreatesTheFolderAndWritesTheWholeContent) {
  TempFolder folder;
  // None of the three levels exists yet, so the save has to create them all.
  const auto profile = folder.path() / "a" / "b" / "profile";
  std::string content(300'000, '\0');
  // Steps of 7 run through all 256 byte values, zeros and line breaks included, so any text
  // conversion or stop at a zero would change the content.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(replace_file(profile, "data.txt", "data-", content));
  EXPECT_EQ(read_bytes(profile / "data.txt"), content);
  EXPECT_EQ(folder_entries(profile), std::set<std::string>{"data.txt"});

  // A short text over 300,000 bytes: anything left of the old file would show as a tail.
  ASSERT_TRUE(replace_file(profile, "data.txt", "data-", "short"));
  EXPECT_EQ(read_bytes(profile / "data.txt"), "short");
  EXPECT_EQ(folder_entries(profile), std::set<std::string>{"data.txt"});
}

// With the process id in the name, two processes saving the same file do not write to the same
// temporary file.
TEST(ReplaceFile, TemporaryNameCarriesTheProcessId) {
  EXPECT_EQ(temp_file_name("shell-"), "shell-" + std::to_string(getpid()) + ".tmp");
  EXPECT_EQ(temp_file_name("bookmarks-"), "bookmarks-" + std::to_string(getpid()) + ".tmp");
}

TEST(ReplaceFile, OverwritesAStaleTemporaryFile) {
  TempFolder folder;
  // The name is the one this process will use itself. The save must get past it, and none of the
  // 5000 old bytes may end up behind the three new ones.
  write_bytes(folder.path() / temp_file_name("data-"), std::string(5000, 'z'));
  ASSERT_TRUE(replace_file(folder.path(), "data.txt", "data-", "new"));
  EXPECT_EQ(read_bytes(folder.path() / "data.txt"), "new");
  EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"data.txt"});
}

// A link at the temporary name or in the target's place, to a file outside
// the folder: the save puts a file of its own there and the file outside
// keeps its bytes.
TEST(ReplaceFile, LinksAreReplacedNeverWrittenThrough) {
  // First the link stands at the temporary name, then at the target.
  for (const bool link_at_target : {false, true}) {
    TempFolder folder;
    const auto profile = folder.path() / "profile";
    std::filesystem::create_directories(profile);
    const auto outside = folder.path() / "outside.txt";
    write_bytes(outside, "outside");
    const auto link =
        profile / (link_at_target ? std::string("data.txt") : temp_file_name("data-"));
    std::error_code no_links;
    std::filesystem::create_symlink(outside, link, no_links);
    // Some systems or accounts may not create links, and then there is nothing to check.
    if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();

    ASSERT_TRUE(replace_file(profile, "data.txt", "data-", "new")) << link_at_target;
    EXPECT_EQ(read_bytes(outside), "outside") << link_at_target;
    // Renaming replaces the link itself, not the file it points to, so a plain file must stand
    // here now.
    EXPECT_FALSE(std::filesystem::is_symlink(profile / "data.txt")) << link_at_target;
    EXPECT_EQ(read_bytes(profile / "data.txt"), "new") << link_at_target;
    EXPECT_EQ(folder_entries(profile), std::set<std::string>{"data.txt"}) << link_at_target;
  }
}

// A save killed half-way leaves its temporary file, named for its process;
// those of processes that are gone are deleted, and nothing else is.
TEST(RemoveStaleTemporaries, DeletesOnlyTheTemporariesOfProcessesGone) {
  TempFolder folder;
  const std::string gone = "2147483000";  // above every system's process ids
  const std::string mine = std::to_string(getpid());
  // Apart from the first, whose process is running, each name differs in some way from prefix,
  // digits and ".tmp": no digits, a letter among them, a minus sign, another prefix, or something
  // added before or after.
  const std::set<std::string> kept = {
      "data-" + mine + ".tmp",  // this process's, perhaps a save under way
      "data.txt",          "data-.tmp",          "data-12x.tmp",        "data--5.tmp",
      "other-" + gone + ".tmp", "data-" + gone + ".tmp.old", "xdata-" + gone + ".tmp"};
  for (const std::string& name : kept) write_bytes(folder.path() / name, "x");
  write_bytes(folder.path() / ("data-" + gone + ".tmp"), "half a save");
  std::set<std::string> expected = kept;
  // A folder and a link of the name are nobody's save.
  const std::string folder_name = "data-2147483001.tmp";
  std::filesystem::create_directory(folder.path() / folder_name);
  expected.insert(folder_name);
  std::error_code no_links;
  const std::string link_name = "data-2147483002.tmp";
  std::filesystem::create_symlink(folder.path() / "data.txt", folder.path() / link_name, no_links);
  // Expected only where the link could be made, or the comparison would fail on systems without
  // links.
  if (!no_links) expected.insert(link_name);

  // The result is the number of files deleted, here only the half save. A folder that is missing
  // counts as nothing to delete, not as an error.
  EXPECT_EQ(remove_stale_temporaries(folder.path(), "data-"), 1u);
  EXPECT_EQ(folder_entries(folder.path()), expected);
  EXPECT_EQ(read_bytes(folder.path() / "data.txt"), "x");
  EXPECT_EQ(remove_stale_temporaries(folder.path() / "missing", "data-"), 0u);
}

TEST(ReplaceFile, EveryFailingStepKeepsTheOldFileAndLeavesNoTemporaryFile) {
  // In the order in which a save goes through them. Only the last one touches the target, so a
  // failure anywhere must leave it as it was.
  const Step steps[] = {Step::Folder, Step::Create, Step::Write,
                        Step::Flush,  Step::Close,  Step::Rename};
  for (const bool had_file : {true, false}) {
    for (const Step failing : steps) {
      TempFolder folder;
      const auto profile = folder.path() / "profile";
      std::filesystem::create_directories(profile);
      if (had_file) write_bytes(profile / "data.txt", "old content");
      std::vector<Step> seen;
      // Notes each step and lets it go on with 0, except the chosen one, which fails with EIO. The
      // recorded list then shows where the save stopped.
      ScopedFault fault([&](Step step) {
        seen.push_back(step);
        return step == failing ? EIO : 0;
      });
      const WriteOutcome out = replace_file(profile, "data.txt", "data-", "new content, longer");
      const auto label = ::testing::Message()
                         << "step " << static_cast<int>(failing) << " had_file " << had_file;
      ASSERT_FALSE(out) << label;
      EXPECT_EQ(out.error->code, EIO) << label;
      EXPECT_FALSE(out.error->message.empty()) << label;
      EXPECT_EQ(seen.back(), failing) << label;  // nothing after the failed step
      if (had_file) {
        EXPECT_EQ(read_bytes(profile / "data.txt"), "old content") << label;
        EXPECT_EQ(folder_entries(profile), std::set<std::string>{"data.txt"}) << label;
      } else {
        // Without an old file there must be none afterwards, not even a partly written one.
        EXPECT_TRUE(folder_entries(profile).empty()) << label;
      }
    }
  }
}

TEST(ReplaceFile, FolderThatIsAFileFails) {
  TempFolder folder;
  // A plain file stands where the folder should be. The save must fail and not replace it.
  write_bytes(folder.path() / "profile", "not a folder");
  const WriteOutcome out = replace_file(folder.path() / "profile", "data.txt", "data-", "x");
  ASSERT_FALSE(out);
  EXPECT_EQ(read_bytes(folder.path() / "profile"), "not a folder");
}

TEST(ReplaceFile, ReadOnlyFolderFails) {
  // An account such as root may write in spite of the permission bits, and the save would then
  // succeed.
  if (!folder_permissions_stop_writes())
    GTEST_SKIP() << "folder permissions do not stop writes here";
  TempFolder folder;
  write_bytes(folder.path() / "data.txt", "old");
  // Without write permission on the folder no temporary file can be created in it, so the save
  // fails before it reaches data.txt.
  std::filesystem::permissions(
      folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const WriteOutcome out = replace_file(folder.path(), "data.txt", "data-", "new");
  // Given back before the first ASSERT, since leaving the test early would otherwise keep the
  // folder from being cleaned up.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error->code, EACCES);
  EXPECT_EQ(read_bytes(folder.path() / "data.txt"), "old");
  EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"data.txt"});
}

}  // namespace
}  // namespace lumarind::files
