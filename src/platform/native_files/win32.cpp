// The file system calls on Windows.
#include <windows.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/native_files/native_files.h"

namespace lumarind::native_files {

struct FileAccess {
  static HANDLE handle(const File& file) { return reinterpret_cast<HANDLE>(file.handle_); }
  static File adopt(HANDLE handle) {
    File file;
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    return file;
  }
};

namespace {

// Must run straight after the failed call, before another system call replaces the thread's error
// code.
int last_error() { return static_cast<int>(GetLastError()); }

// ReadFile and WriteFile take at most a DWORD of bytes at a time.
DWORD chunk(std::size_t bytes) {
  // The minimum is taken in size_t before narrowing; casting first would turn exactly 4 GiB into
  // 0. A 3 MiB write thus takes at least three rounds.
  return static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 20));
}

}  // namespace

// The codes come from GetLastError, so they need the system category; the generic one would read
// them as errno values.
std::string error_text(int code) { return std::system_category().message(code); }

std::uint64_t process_id() { return GetCurrentProcessId(); }

bool process_running(std::uint64_t id) {
  // Larger ids would be cut to 32 bits by the cast below: 4294967300 would ask about process 4.
  if (id == 0 || id > MAXDWORD) return false;
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  // Denied access still proves that the process exists.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // Opening alone proves too little, because a process object outlives its process while handles
  // to it remain.
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

int File::close() {
  if (!is_open()) return 0;
  const HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(handle_, closed));
  return CloseHandle(handle) ? 0 : last_error();
}

ReadResult read_at_most(const std::filesystem::path& file, std::size_t count) {
  // Others may read and write the file meanwhile, but without FILE_SHARE_DELETE they cannot delete
  // or rename it until this handle closes.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {{}, last_error()};
  const File owner = FileAccess::adopt(handle);
  ReadResult out;
  std::size_t used = 0;
  while (used < count) {
    // Grows by 64 KiB up to count: 100000 gives 65536, then 100000. The request is never empty, so
    // a successful read of 0 bytes means end of file.
    out.bytes.resize(std::min(count, used + (std::size_t{1} << 16)));
    DWORD got = 0;
    if (!ReadFile(handle, out.bytes.data() + used, chunk(out.bytes.size() - used), &got, nullptr)) {
      return {{}, last_error()};
    }
    if (got == 0) break;
    used += got;
  }
  out.bytes.resize(used);
  return out;
}

CreateResult create_for_writing(const std::filesystem::path& file) {
  // CREATE_NEW fails if the name exists, and the reparse flag keeps a link from being followed.
  // Share mode 0 keeps other opens out until the handle closes.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {File{}, last_error()};
  return {FileAccess::adopt(handle), 0};
}

int write_all(File& file, std::string_view bytes) {
  const HANDLE handle = FileAccess::handle(file);
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(handle, bytes.data(), chunk(bytes.size()), &wrote, nullptr)) {
      return last_error();
    }
    bytes.remove_prefix(wrote);
  }
  return 0;
}

int flush(File& file) { return FlushFileBuffers(FileAccess::handle(file)) ? 0 : last_error(); }

int replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through returns only once the move is on disk. Without MOVEFILE_COPY_ALLOWED, a move to
  // another volume fails.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  return MoveFileExW(from.c_str(), to.c_str(), flags) ? 0 : last_error();
}

// Reports success without touching the folder; replace_by_rename already asks for write-through.
int flush_folder(const std::filesystem::path&) { return 0; }

int remove_file(const std::filesystem::path& file) {
  return DeleteFileW(file.c_str()) ? 0 : last_error();
}

}  // namespace lumarind::native_files
