// The file system calls of the operating system, each a small function that
// returns its outcome. Error numbers are the system's own (errno on POSIX,
// GetLastError() on Windows), 0 for success. The rules built on them (limits,
// temporary names, the order of the steps of a save) live in src/files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumarind::native_files {

// The system's own description of an error number.
std::string error_text(int code);

// The id of this process.
std::uint64_t process_id();

// Whether a process with this id runs now (also one of another user's).
bool process_running(std::uint64_t id);

// A file opened for writing; closed, quietly, when the object goes.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool is_open() const { return handle_ != closed; }

  // Closes the file; the error, or 0. A failed close can mean lost data on
  // some file systems, so it is reported. The file is closed either way.
  [[nodiscard]] int close();

 private:
  friend struct FileAccess;
  static constexpr std::intptr_t closed = -1;  // no descriptor, INVALID_HANDLE_VALUE
  std::intptr_t handle_ = closed;
};

struct [[nodiscard]] ReadResult {
  std::string bytes;  // at most the count asked for
  int error = 0;
};

// Reads the first `count` bytes of a file (fewer when it is shorter). Opening
// never waits: a FIFO without a writer reads as empty.
ReadResult read_at_most(const std::filesystem::path& file, std::size_t count);

struct [[nodiscard]] CreateResult {
  File file;
  int error = 0;
};

// Creates a new file for writing; fails when anything stands at the name
// already, a link included, so nothing is ever written through a link.
CreateResult create_for_writing(const std::filesystem::path& file);

// Writes all of `bytes`; the error, or 0. After an error part of them may
// have been written.
[[nodiscard]] int write_all(File& file, std::string_view bytes);

// Flushes what was written to the disk; the error, or 0.
[[nodiscard]] int flush(File& file);

// Moves `from` over `to`, replacing it in one step; the error, or 0. On
// Windows the move is on the disk when this returns; on POSIX the folder
// holding `to` needs flush_folder for the new name to last.
[[nodiscard]] int replace_by_rename(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// Flushes a folder's entries to the disk; the error, or 0. Nothing to do on
// Windows, where replace_by_rename has already written the move through.
int flush_folder(const std::filesystem::path& folder);

// Deletes a file; the error, or 0.
int remove_file(const std::filesystem::path& file);

}  // namespace lumarind::native_files
