/*
 * Checks the thin layer over the system's file calls, where results come back as error codes with
 * 0 for success. The main path runs in a fixed order: create a new file, write, flush, close,
 * rename it over the target, then flush the folder. The other tests cover the edges of that path:
 * short reads, names already taken, moved handles and missing paths.
 */
#include "platform/native_files/native_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace lumarind::native_files {
namespace {

using lumarind::testing::folder_entries;
using lumarind::testing::read_bytes;
using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;

TEST(NativeFiles, ReadsAtMostTheCountAskedFor) {
  TempFolder folder;
  write_bytes(folder.path() / "data", "abcdef");
  struct Case {
    std::size_t count;
    std::string bytes;
  };
  // A count above the size, 1000 for six bytes, returns what there is and is no error. A count of
  // 0 returns nothing, also without an error.
  const Case cases[] = {{0, ""}, {1, "a"}, {5, "abcde"}, {6, "abcdef"}, {1000, "abcdef"}};
  for (const Case& c : cases) {
    const ReadResult read = read_at_most(folder.path() / "data", c.count);
    EXPECT_EQ(read.error, 0) << c.count;
    EXPECT_EQ(read.bytes, c.bytes) << c.count;
  }
}

TEST(NativeFiles, ReadingAFifoWithoutWriterDoesNotWait) {
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs in the file system here";
#else
  TempFolder folder;
  const auto fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain open of a FIFO for reading blocks until a writer comes, which would hang the test
  // here. The read has to come back at once with no bytes.
  const ReadResult read = read_at_most(fifo, 10);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(read.bytes, "");
#endif
}

TEST(NativeFiles, CreatedFileIsWrittenFlushedAndRenamedOverTheTarget) {
  TempFolder folder;
  const auto temp = folder.path() / "data.tmp";
  const auto target = folder.path() / "data";
  write_bytes(target, "old");

  CreateResult created = create_for_writing(temp);
  ASSERT_EQ(created.error, 0);
  ASSERT_TRUE(created.file.is_open());
  EXPECT_EQ(write_all(created.file, "new"), 0);
  EXPECT_EQ(flush(created.file), 0);
  EXPECT_EQ(created.file.close(), 0);
  EXPECT_FALSE(created.file.is_open());
  EXPECT_EQ(created.file.close(), 0);  // closing again has nothing to do

  EXPECT_EQ(replace_by_rename(temp, target), 0);
  // On POSIX systems the new name is itself a change to the folder, so the folder is flushed after
  // the rename and not before.
  EXPECT_EQ(flush_folder(folder.path()), 0);
  EXPECT_EQ(read_bytes(target), "new");
  EXPECT_EQ(folder_entries(folder.path()), std::set<std::string>{"data"});
}

// A file is only ever made new: where a file or a link already stands the
// creation fails, and neither it nor what a link points to is touched.
TEST(NativeFiles, CreatingWhereSomethingStandsFails) {
  TempFolder folder;
  const auto outside = folder.path() / "outside";
  write_bytes(outside, "keep");
  write_bytes(folder.path() / "file.tmp", "stale");
  std::vector<std::filesystem::path> names = {folder.path() / "file.tmp"};
  std::error_code no_links;
  std::filesystem::create_symlink(outside, folder.path() / "link.tmp", no_links);
  if (!no_links) names.push_back(folder.path() / "link.tmp");
  for (const auto& name : names) {
    SCOPED_TRACE(name.string());
    CreateResult created = create_for_writing(name);
    // The code for a name already taken differs between systems, so only failure is checked.
    EXPECT_NE(created.error, 0);
    EXPECT_FALSE(created.file.is_open());
  }
  EXPECT_EQ(read_bytes(folder.path() / "file.tmp"), "stale");
  EXPECT_EQ(read_bytes(outside), "keep");
}

TEST(NativeFiles, MovedFileOwnsTheHandle) {
  TempFolder folder;
  CreateResult created = create_for_writing(folder.path() / "data");
  ASSERT_EQ(created.error, 0);
  // The moved-from file must no longer be open, or two objects would close the same handle.
  File moved = std::move(created.file);
  EXPECT_FALSE(created.file.is_open());
  ASSERT_TRUE(moved.is_open());
  EXPECT_EQ(write_all(moved, "kept"), 0);
  EXPECT_EQ(moved.close(), 0);
  EXPECT_EQ(read_bytes(folder.path() / "data"), "kept");
}

TEST(NativeFiles, MissingPathsAreReportedWithTheSystemError) {
  TempFolder folder;
  const auto absent = folder.path() / "absent";
  const auto target = folder.path() / "target";
  struct Case {
    const char* name;
    // Returns the error code of one call, so that one loop can check functions with different
    // results.
    std::function<int()> call;
  };
  const Case cases[] = {
      {"read", [&] { return read_at_most(absent, 10).error; }},
      {"create", [&] { return create_for_writing(absent / "file").error; }},
      {"rename", [&] { return replace_by_rename(absent, target); }},
      {"remove", [&] { return remove_file(absent); }},
      {"flush folder", [&] { return flush_folder(absent); }},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    // Compared as string_view because == on two char pointers would compare addresses.
    if (c.name == std::string_view("flush folder")) continue;  // nothing to flush on Windows
    EXPECT_NE(c.call(), 0) << c.name;
#else
    EXPECT_EQ(c.call(), ENOENT) << c.name;
#endif
  }
  // The failed calls must not leave anything behind, such as an empty target from the rename.
  EXPECT_TRUE(folder_entries(folder.path()).empty());
}

}  // namespace
}  // namespace lumarind::native_files
