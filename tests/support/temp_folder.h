// A fresh folder under the system's temporary folder, removed with its content.
#pragma once

#include <stdlib.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace lumarind::testing {

class TempFolder {
 public:
  TempFolder() {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder did not exist.
    std::random_device random;
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      const auto candidate =
          std::filesystem::temp_directory_path() / ("lumarind-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "lumarind-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether taking the write permission from a folder stops writes into it:
// not for root, and not on Windows, where a folder's read-only flag does not.
inline bool folder_permissions_stop_writes() {
#ifdef _WIN32
  return false;
#else
  return geteuid() != 0;
#endif
}

// The system's error for a missing file and for reading a folder as a file,
// and the text it gives for the missing file.
#ifdef _WIN32
inline constexpr int missing_file_code = 2;  // ERROR_FILE_NOT_FOUND
inline constexpr int folder_read_code = 5;   // ERROR_ACCESS_DENIED
inline std::string missing_file_message() {
  return std::system_category().message(missing_file_code);
}
#else
inline constexpr int missing_file_code = ENOENT;
inline constexpr int folder_read_code = EISDIR;
inline std::string missing_file_message() { return "No such file or directory"; }
#endif

inline void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names of the entries of a folder.
inline std::set<std::string> folder_entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace lumarind::testing
