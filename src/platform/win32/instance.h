// One browser per profile folder. The holder keeps an exclusive lock on a file
// in the folder, which the system drops when the process ends however it ends,
// and answers on a message-only window named after the folder; a later start
// that finds the lock taken hands its first argument to the holder there with
// WM_COPYDATA, and ends.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lumarind::win32 {

// What a later start sends the holder: the folder it claims, as
// profile_folder_key names it, and its first argument (none when it had none).
struct HandOverMessage {
  std::wstring folder;
  std::optional<std::wstring> argument;
  bool operator==(const HandOverMessage&) const = default;
};

// The COPYDATASTRUCT tag of a hand-over.
inline constexpr ULONG_PTR hand_over_tag = 0x4C4D5231;  // "LMR1"

// The bytes of a hand-over: three little-endian 32-bit fields (1 when there is
// an argument, else 0; the folder's length; the argument's length, in UTF-16
// units), then the folder and the argument, each followed by a NUL.
std::vector<std::byte> encode_hand_over(const HandOverMessage& message);
// The message of a hand-over's bytes, read from any address; none unless the
// bytes are exactly what encode_hand_over makes of some message with a
// non-empty folder and no NUL inside either text.
std::optional<HandOverMessage> decode_hand_over(const void* data, std::size_t size);

// The folder as the holder and a later start both name it, whatever way each
// was given it (relative, in another case, through a link or a short name):
// the full final path, upper-cased as the system compares file names.
std::wstring profile_folder_key(const std::filesystem::path& folder);
// The title of the holder's message-only window for a folder key.
std::wstring mailbox_title(const std::wstring& folder_key);

// How long a later start tries: the holder may be starting itself, with its
// lock taken and its mailbox not yet made.
struct ClaimTimes {
  std::chrono::milliseconds deadline{10000};     // for finding the mailbox
  std::chrono::milliseconds send_timeout{5000};  // for the holder's answer
  std::chrono::milliseconds retry{100};          // between tries
};

class ProfileInstance {
 public:
  explicit ProfileInstance(ClaimTimes times = {}) : times_(times) {}
  ~ProfileInstance();
  ProfileInstance(const ProfileInstance&) = delete;
  ProfileInstance& operator=(const ProfileInstance&) = delete;

  // Takes the folder's lock, or hands `argument` to the process that holds it.
  ProfileClaim claim(const std::filesystem::path& folder,
                     const std::optional<std::string>& argument);

  // Answers later starts from now on with a message-only window of this
  // thread, calling `receive` from its message handling for each; nothing
  // when this process holds no lock.
  void serve(std::function<void(std::optional<std::string>)> receive);
  // Stops answering; the lock stays until this object goes.
  void stop_serving();
  // The message-only window, while serving.
  HWND mailbox() const { return mailbox_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // WM_COPYDATA: TRUE when it was a hand-over for this folder.
  LRESULT receive(const COPYDATASTRUCT* data);
  ProfileClaim hand_over(const std::filesystem::path& folder,
                         const std::optional<std::string>& argument);
  void hold(HANDLE lock, const std::filesystem::path& folder);

  ClaimTimes times_;
  HANDLE lock_ = INVALID_HANDLE_VALUE;
  std::wstring folder_;  // the locked folder's key
  std::function<void(std::optional<std::string>)> receive_;
  HWND mailbox_ = nullptr;
};

}  // namespace lumarind::win32
