/*
 * Reads files up to a byte limit and replaces files through a temporary one, with a version of
 * each for Windows and for POSIX. A replacement makes the folder, writes, flushes and closes a
 * temporary file beside the target, then renames it over the target, so a failure on the way
 * leaves the old content in place. These steps ask a process-wide hook for an error code, which
 * lets a caller make any of them fail on purpose; reading does not ask it. System errors come back
 * in the outcome as a code with its message.
 */
#include "files/files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumarind::files {

namespace {

// A local static is built on first use, so the hook can be set even while other statics are being
// initialised.
FaultHook& fault_hook() {
  static FaultHook hook;
  return hook;
}

// 0 lets the step go on; any other value is reported as that step's error code.
int injected_fault(Step step) {
  const FaultHook& hook = fault_hook();
  return hook ? hook(step) : 0;
}

#ifdef _WIN32
// Read this straight after the failing call, since later system calls may overwrite the value.
int last_error() { return static_cast<int>(GetLastError()); }
unsigned long process_id() { return GetCurrentProcessId(); }
#else
int last_error() { return errno; }
long process_id() { return static_cast<long>(getpid()); }
#endif

// Keeps the first `limit` of the `used` bytes read and says whether there
// were more.
ReadOutcome finish_read(ReadOutcome out, std::string buffer, std::size_t used, std::size_t limit) {
  // Cuts off the part of the buffer that was grown but never filled.
  buffer.resize(used);
  out.larger = used > limit;
  if (out.larger) buffer.resize(limit);
  out.bytes = std::move(buffer);
  return out;
}

// Creates the folder a file is replaced in (nothing for an empty one); the
// error code, or 0.
int make_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return 0;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The folder has really been created by now; an injected fault only replaces the result.
  if (const int fault = injected_fault(Step::Folder)) return fault;
  return ec ? ec.value() : 0;
}

}  // namespace

FileError error_from_code(int code) {
#ifdef _WIN32
  return {code, std::system_category().message(code)};
#else
  return {code, std::generic_category().message(code)};
#endif
}

void set_fault_hook(FaultHook hook) { fault_hook() = std::move(hook); }

// The process id keeps two running processes from writing the same temporary file. Calls within
// one process that share folder and prefix get the same name, so they must not overlap.
std::string temp_file_name(std::string_view temp_prefix) {
  std::string name(temp_prefix);
  name += std::to_string(process_id());
  name += ".tmp";
  return name;
}

#ifdef _WIN32

ReadOutcome read_bounded(const std::filesystem::path& file, std::size_t limit) {
  ReadOutcome out;
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    out.error = error_from_code(last_error());
    return out;
  }
  // One byte beyond the limit is asked for, to tell a full file from a larger one. With a limit of
  // 100, reading 101 bytes sets `larger` and 100 are kept; a file of exactly 100 ends first.
  const std::size_t wanted = limit + 1;
  std::string buffer;
  std::size_t used = 0;
  while (used < wanted) {
    buffer.resize(std::min(wanted, used + (std::size_t{1} << 16)));
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - used, 1u << 20));
    if (!ReadFile(handle, buffer.data() + used, ask, &got, nullptr)) {
      out.error = error_from_code(last_error());
      CloseHandle(handle);
      return out;
    }
    if (got == 0) break;
    used += got;
  }
  CloseHandle(handle);
  return finish_read(std::move(out), std::move(buffer), used, limit);
}

WriteOutcome replace_file(const std::filesystem::path& folder, std::string_view file_name,
                          std::string_view temp_prefix, std::string_view content) {
  auto fail = [](int code) { return WriteOutcome{error_from_code(code)}; };
  if (const int code = make_folder(folder)) return fail(code);
  // The temporary file lies in the target's folder so that the rename stays on one volume.
  const std::filesystem::path temp = folder / temp_file_name(temp_prefix);
  const std::filesystem::path target = folder / std::string(file_name);  // ASCII names
  if (int fault = injected_fault(Step::Create)) return fail(fault);
  // CREATE_ALWAYS overwrites a leftover of the same name, and share mode 0 keeps others from
  // opening the file while it is being written.
  HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_error());
  // The error code is an argument, so it is read before the clean-up calls here can change it.
  auto abandon = [&](int code) {
    CloseHandle(handle);
    DeleteFileW(temp.c_str());
    return fail(code);
  };
  // An injected write fault still writes half the content, 5 bytes of 10, so that the clean-up
  // meets a partly written file.
  const int write_fault = injected_fault(Step::Write);
  std::string_view rest = write_fault ? content.substr(0, content.size() / 2) : content;
  while (!rest.empty()) {
    DWORD wrote = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
    if (!WriteFile(handle, rest.data(), ask, &wrote, nullptr)) return abandon(last_error());
    rest.remove_prefix(wrote);
  }
  if (write_fault) return abandon(write_fault);
  if (int fault = injected_fault(Step::Flush)) return abandon(fault);
  if (!FlushFileBuffers(handle)) return abandon(last_error());
  const int close_fault = injected_fault(Step::Close);
  // CloseHandle comes first in the condition, so the handle is released even when a fault is
  // injected.
  if (!CloseHandle(handle) || close_fault) {
    const int code = close_fault ? close_fault : last_error();
    DeleteFileW(temp.c_str());
    return fail(code);
  }
  const int rename_fault = injected_fault(Step::Rename);
  // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the target already exists. An
  // injected fault skips the move altogether.
  if (rename_fault || !MoveFileExW(temp.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int code = rename_fault ? rename_fault : last_error();
    DeleteFileW(temp.c_str());
    return fail(code);
  }
  return {};
}

#else

ReadOutcome read_bounded(const std::filesystem::path& file, std::size_t limit) {
  ReadOutcome out;
  // O_NONBLOCK keeps a FIFO without a writer from stalling the caller; it has
  // no effect on regular files.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    out.error = error_from_code(last_error());
    return out;
  }
  const std::size_t wanted = limit + 1;
  std::string buffer;
  struct stat info {};
  // The size only sets how much to reserve. The loop decides where the file ends, so one that
  // grows or shrinks meanwhile is still read correctly.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    buffer.reserve(std::min(wanted, static_cast<std::size_t>(info.st_size) + 1));
  }
  std::size_t used = 0;
  while (used < wanted) {
    // Grows by at least 64 KiB and otherwise doubles, so large files need few copies: 64 KiB, 128
    // KiB, 256 KiB, never beyond `wanted`.
    buffer.resize(std::min(wanted, std::max(used + (std::size_t{1} << 16), used * 2)));
    const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (got < 0) {
      // A signal interrupted the read before it got any data, so it is simply tried again.
      if (errno == EINTR) continue;
      out.error = error_from_code(last_error());
      ::close(fd);
      return out;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return finish_read(std::move(out), std::move(buffer), used, limit);
}

WriteOutcome replace_file(const std::filesystem::path& folder, std::string_view file_name,
                          std::string_view temp_prefix, std::string_view content) {
  auto fail = [](int code) { return WriteOutcome{error_from_code(code)}; };
  if (const int code = make_folder(folder)) return fail(code);
  const std::filesystem::path temp = folder / temp_file_name(temp_prefix);
  const std::filesystem::path target = folder / std::string(file_name);

  // A fault here comes before the file exists, so there is nothing to remove.
  if (int fault = injected_fault(Step::Create)) return fail(fault);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(last_error());
  auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(code);
  };

  const int write_fault = injected_fault(Step::Write);
  std::string_view rest = write_fault ? content.substr(0, content.size() / 2) : content;
  while (!rest.empty()) {
    const ssize_t wrote = ::write(fd, rest.data(), rest.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return abandon(last_error());
    }
    // write may accept fewer bytes than it was given; the loop goes on with the rest.
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (write_fault) return abandon(write_fault);

  if (int fault = injected_fault(Step::Flush)) return abandon(fault);
  // The data must reach the disk before the rename. Otherwise a power cut could leave the new name
  // on a file without its content.
  if (::fsync(fd) != 0) return abandon(last_error());

  // A failed close can mean lost data on some file systems, so it counts.
  const int close_fault = injected_fault(Step::Close);
  if (::close(fd) != 0 || close_fault) {
    const int code = close_fault ? close_fault : last_error();
    ::unlink(temp.c_str());
    return fail(code);
  }

  const int rename_fault = injected_fault(Step::Rename);
  // rename replaces an existing target in one step, so a reader finds either the old file or the
  // new one.
  if (rename_fault || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = rename_fault ? rename_fault : last_error();
    ::unlink(temp.c_str());
    return fail(code);
  }

  // Flush the folder so the new name survives a power cut. The file is already
  // in place, complete, so a failure here is not reported as a failed save.
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

#endif

}  // namespace lumarind::files
