// The file system calls on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/native_files/native_files.h"

namespace lumarind::native_files {

// Ties a raw descriptor to a File. After adopt the File holds the descriptor, while the calls
// below keep using the raw number as long as that File lives.
struct FileAccess {
  static int descriptor(const File& file) { return static_cast<int>(file.handle_); }
  static File adopt(int descriptor) {
    File file;
    file.handle_ = descriptor;
    return file;
  }
};

std::string error_text(int code) { return std::generic_category().message(code); }

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

bool process_running(std::uint64_t id) {
  const auto pid = static_cast<pid_t>(id);
  // kill gives zero and negative ids a group meaning, so they are refused. The round trip catches
  // ids too large for pid_t: with 32 bits, 4294967297 would turn into 1.
  if (pid <= 0 || static_cast<std::uint64_t>(pid) != id) return false;
  // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but may
  // not be signalled.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

int File::close() {
  if (!is_open()) return 0;
  // Marked closed before the call, so a second close returns 0 and cannot hit a reused descriptor
  // number.
  const int descriptor = static_cast<int>(std::exchange(handle_, closed));
  // Not retried on EINTR: Linux has closed the descriptor already then.
  return ::close(descriptor) == 0 ? 0 : errno;
}

ReadResult read_at_most(const std::filesystem::path& file, std::size_t count) {
  // O_NONBLOCK keeps a FIFO without a writer from stalling the caller; it has
  // no effect on regular files.
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return {{}, errno};
  const File owner = FileAccess::adopt(descriptor);
  ReadResult out;
  struct stat info {};
  // The size is only a capacity hint; the loop below still reads until end of file or count, as
  // the file may change meanwhile.
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    out.bytes.reserve(std::min(count, static_cast<std::size_t>(info.st_size) + 1));
  }
  std::size_t used = 0;
  while (used < count) {
    // Grows by 64 KiB at first, then doubles, capped at count: for 200000 the sizes are 65536,
    // 131072, 200000. Since used is below count, the request is never empty and a read of 0 means
    // end of file.
    out.bytes.resize(std::min(count, std::max(used + (std::size_t{1} << 16), used * 2)));
    const ssize_t got = ::read(descriptor, out.bytes.data() + used, out.bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Bytes already read are dropped, so an error never comes with partial content.
      return {{}, errno};
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  out.bytes.resize(used);
  return out;
}

CreateResult create_for_writing(const std::filesystem::path& file) {
  // O_EXCL makes an existing name fail with EEXIST, even a dangling symbolic link. The umask
  // narrows 0666.
  const int descriptor =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return {File{}, errno};
  return {FileAccess::adopt(descriptor), 0};
}

int write_all(File& file, std::string_view bytes) {
  const int descriptor = FileAccess::descriptor(file);
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(descriptor, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may accept only part: after 4 of 10 bytes the next round offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

int flush(File& file) { return ::fsync(FileAccess::descriptor(file)) == 0 ? 0 : errno; }

int replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Makes changes to the folder's entries durable, such as a rename; flushing a file does not cover
// its name.
int flush_folder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  File owner = FileAccess::adopt(descriptor);
  if (::fsync(descriptor) != 0) return errno;
  // Closed explicitly so that an error from close reaches the caller.
  return owner.close();
}

int remove_file(const std::filesystem::path& file) {
  return ::unlink(file.c_str()) == 0 ? 0 : errno;
}

}  // namespace lumarind::native_files
