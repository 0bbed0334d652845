// Bounded reads and atomic file replacement.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumarind::files {

// An operating-system failure: the error number (errno on POSIX, GetLastError()
// on Windows) and the system's own description of it.
struct FileError {
  int code = 0;
  std::string message;
};

FileError error_from_code(int code);

struct [[nodiscard]] ReadOutcome {
  std::string bytes;    // at most the limit given to read_bounded
  bool larger = false;  // the file holds more than the limit
  std::optional<FileError> error;
  explicit operator bool() const { return !error; }
};

// Reads the first `limit` bytes of a file. One byte more is read, so `larger`
// tells a file of exactly `limit` bytes from a longer one.
ReadOutcome read_bounded(const std::filesystem::path& file, std::size_t limit);

struct [[nodiscard]] WriteOutcome {
  std::optional<FileError> error;
  explicit operator bool() const { return !error; }
};

// Replaces folder/file_name with `content` so that the file is always either
// the old one or the complete new one: the folder is created with its parents,
// the content goes to folder/(temp_prefix + process id + ".tmp"), which is
// flushed to disk, closed and renamed over the target. On any failure the
// temporary file is deleted and the target is left as it was. A link at the
// temporary name, or in the target's place, is replaced, never written
// through.
WriteOutcome replace_file(const std::filesystem::path& folder, std::string_view file_name,
                          std::string_view temp_prefix, std::string_view content);

// The temporary file name replace_file uses for `temp_prefix` in this process.
std::string temp_file_name(std::string_view temp_prefix);

// Deletes the temporary files of replace_file for `temp_prefix` in `folder`
// that no running process owns: each is named for the process that made it,
// and one is left behind only when that process was killed in the middle of
// a save. Files of another name, and links, are never touched. How many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::string_view temp_prefix);

// The steps of replace_file, in order.
enum class Step { Folder, Create, Write, Flush, Close, Rename };

// Test seam: when set, the hook is asked before each step of replace_file; a
// non-zero error number makes that step fail with it (a failing Write first
// writes half of the content, as a full disk would).
using FaultHook = std::function<int(Step)>;
void set_fault_hook(FaultHook hook);

}  // namespace lumarind::files
