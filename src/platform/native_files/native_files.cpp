// What File does the same way on every system; close() is the system's.
#include "platform/native_files/native_files.h"

#include <utility>

namespace lumarind::native_files {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, closed)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());
    handle_ = std::exchange(other.handle_, closed);
  }
  return *this;
}

// A file still open here was abandoned after an error that is reported
// instead of this one.
File::~File() { static_cast<void>(close()); }

}  // namespace lumarind::native_files
