#include "platform/win32/instance.h"

#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "config/build_settings.h"
#include "platform/win32/wide.h"

namespace lumarind::win32 {

namespace {

// The file in the profile folder whose lock says which process holds it.
constexpr wchar_t lock_file_name[] = L"lock";

// The hand-over's header: three 32-bit fields.
constexpr std::size_t header_size = 12;
// The longest path and the longest command line Windows has, in UTF-16 units.
constexpr std::uint32_t max_folder_units = 32767;
constexpr std::uint32_t max_argument_units = 32767;

std::wstring mailbox_class() { return to_wide(config::app_id) + L".Profile"; }

// --- The hand-over's bytes -----------------------------------------------------------

void put_u32(std::vector<std::byte>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

void put_units(std::vector<std::byte>& out, std::wstring_view text) {
  for (const wchar_t c : text) {
    const auto unit = static_cast<std::uint16_t>(c);
    out.push_back(static_cast<std::byte>(unit & 0xFF));
    out.push_back(static_cast<std::byte>(unit >> 8));
  }
  out.push_back(std::byte{0});
  out.push_back(std::byte{0});
}

std::uint32_t get_u32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// `count` units and their NUL from `at`, or none when a NUL comes early or
// the last is not one.
std::optional<std::wstring> get_units(const unsigned char* at, std::uint32_t count) {
  std::wstring text;
  text.reserve(count);
  for (std::uint32_t i = 0; i <= count; ++i) {
    const auto unit = static_cast<wchar_t>(at[2 * i] | at[2 * i + 1] << 8);
    if ((unit == 0) != (i == count)) return std::nullopt;
    if (i < count) text.push_back(unit);
  }
  return text;
}

// --- The lock --------------------------------------------------------------------------

struct LockAttempt {
  enum State { Held, Taken, Unusable } state;
  HANDLE file = INVALID_HANDLE_VALUE;  // with Held
};

// A lock on the folder's lock file, taken without waiting; Unusable when the
// file cannot be made or opened (then nobody can write the folder, nor lose
// its files). The handle is not inherited, so no helper process keeps the
// lock after the browser is gone. The file is shared for reading and writing,
// so a later start can open it to find the lock taken, but not for deleting:
// a new file in its place would be a second lock.
LockAttempt try_lock(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / lock_file_name;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {LockAttempt::Unusable};
  OVERLAPPED start{};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
    return {LockAttempt::Held, file};
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  return {error == ERROR_LOCK_VIOLATION ? LockAttempt::Taken : LockAttempt::Unusable};
}

// --- The folder's name -----------------------------------------------------------------

std::wstring full_path(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring out(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, out.data(), nullptr);
  if (length == 0 || length >= size) return path;
  out.resize(length);
  return out;
}

// The path the system opens for an existing file or folder: links followed,
// short names long, in the case the file system keeps.
std::optional<std::wstring> final_path(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring out(MAX_PATH, L'\0');
  constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD length =
      GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()), flags);
  if (length >= out.size()) {  // too small: the size it needs, its NUL included
    out.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()), flags);
  }
  CloseHandle(handle);
  if (length == 0 || length >= out.size()) return std::nullopt;
  out.resize(length);
  constexpr std::wstring_view unc = L"\\\\?\\UNC\\", local = L"\\\\?\\";
  if (out.starts_with(unc)) return L"\\\\" + out.substr(unc.size());
  if (out.starts_with(local)) return out.substr(local.size());
  return out;
}

std::wstring upper_case(const std::wstring& text) {
  if (text.empty()) return text;
  std::wstring out(text.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                                   static_cast<int>(text.size()), out.data(),
                                   static_cast<int>(out.size()), nullptr, nullptr, 0);
  if (length <= 0) return text;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

// --- The hand-over's bytes -------------------------------------------------------------

std::vector<std::byte> encode_hand_over(const HandOverMessage& message) {
  const std::wstring_view argument =
      message.argument ? std::wstring_view(*message.argument) : std::wstring_view();
  std::vector<std::byte> out;
  out.reserve(header_size + 2 * (message.folder.size() + argument.size() + 2));
  put_u32(out, message.argument ? 1 : 0);
  put_u32(out, static_cast<std::uint32_t>(message.folder.size()));
  put_u32(out, static_cast<std::uint32_t>(argument.size()));
  put_units(out, message.folder);
  put_units(out, argument);
  return out;
}

std::optional<HandOverMessage> decode_hand_over(const void* data, std::size_t size) {
  if (data == nullptr || size < header_size) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::uint32_t has_argument = get_u32(bytes);
  const std::uint32_t folder_units = get_u32(bytes + 4);
  const std::uint32_t argument_units = get_u32(bytes + 8);
  if (has_argument > 1 || (has_argument == 0 && argument_units != 0)) return std::nullopt;
  if (folder_units == 0 || folder_units > max_folder_units) return std::nullopt;
  if (argument_units > max_argument_units) return std::nullopt;
  const std::uint64_t expected =
      header_size + 2 * (std::uint64_t{folder_units} + std::uint64_t{argument_units} + 2);
  if (size != expected) return std::nullopt;

  const unsigned char* text = bytes + header_size;
  std::optional<std::wstring> folder = get_units(text, folder_units);
  if (!folder) return std::nullopt;
  std::optional<std::wstring> argument = get_units(text + 2 * (folder_units + 1), argument_units);
  if (!argument) return std::nullopt;
  HandOverMessage message{std::move(*folder), std::nullopt};
  if (has_argument == 1) message.argument = std::move(*argument);
  return message;
}

// --- The folder's name -----------------------------------------------------------------

std::wstring profile_folder_key(const std::filesystem::path& folder) {
  std::wstring path = full_path(folder.wstring());
  if (std::optional<std::wstring> final = final_path(path)) path = std::move(*final);
  // "C:\" keeps its separator; "C:\a\" is "C:\a".
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return upper_case(path);
}

std::wstring mailbox_title(const std::wstring& folder_key) {
  // FNV-1a of the key's UTF-8 bytes; the holder checks the folder it is sent,
  // so two folders with one hash find a refusal, never the other's browser.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : from_wide(folder_key)) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  std::wstring hex(16, L'0');
  for (std::size_t i = 0; i < hex.size(); ++i) {
    hex[hex.size() - 1 - i] = L"0123456789abcdef"[(hash >> (4 * i)) & 0xF];
  }
  return mailbox_class() + L"_" + hex;
}

// --- The claim -------------------------------------------------------------------------

ProfileInstance::~ProfileInstance() {
  stop_serving();
  if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
}

void ProfileInstance::hold(HANDLE lock, const std::filesystem::path& folder) {
  if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
  lock_ = lock;
  folder_ = profile_folder_key(folder);
}

ProfileClaim ProfileInstance::claim(const std::filesystem::path& folder,
                                    const std::optional<std::string>& argument) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const LockAttempt attempt = try_lock(folder);
  switch (attempt.state) {
    case LockAttempt::Held:
      hold(attempt.file, folder);
      return {ProfileClaimOutcome::Ours, {}};
    case LockAttempt::Unusable:
      return {ProfileClaimOutcome::Ours, {}};
    case LockAttempt::Taken:
      break;
  }
  return hand_over(folder, argument);
}

ProfileClaim ProfileInstance::hand_over(const std::filesystem::path& folder,
                                        const std::optional<std::string>& argument) {
  HandOverMessage message{profile_folder_key(folder), std::nullopt};
  if (argument) message.argument = to_wide(*argument);
  std::vector<std::byte> bytes = encode_hand_over(message);
  COPYDATASTRUCT data{};
  data.dwData = hand_over_tag;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = bytes.data();
  const std::wstring class_name = mailbox_class();
  const std::wstring title = mailbox_title(message.folder);
  const auto timeout = static_cast<UINT>(times_.send_timeout.count());

  const auto deadline = std::chrono::steady_clock::now() + times_.deadline;
  for (;;) {
    if (const HWND mailbox =
            FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), title.c_str())) {
      // The holder may come to the front: this start was given the right to.
      DWORD holder = 0;
      GetWindowThreadProcessId(mailbox, &holder);
      if (holder != 0) AllowSetForegroundWindow(holder);
      DWORD_PTR answer = FALSE;
      if (SendMessageTimeoutW(mailbox, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                              SMTO_ABORTIFHUNG, timeout, &answer) != 0) {
        if (answer == TRUE) return {ProfileClaimOutcome::HandedOver, {}};
        return {ProfileClaimOutcome::Refused, "it turned the request away"};
      }
      const DWORD error = GetLastError();
      if (IsWindow(mailbox)) {
        // The system keeps the messages of a process with fewer rights from
        // one with more.
        if (error == ERROR_ACCESS_DENIED) {
          return {ProfileClaimOutcome::Refused, "it runs with other rights than this start"};
        }
        return {ProfileClaimOutcome::Refused,
                "it does not answer (it may be busy or not responding)"};
      }
      // The mailbox is gone since: the holder is ending, and its lock goes
      // with it.
    }
    // The holder may have ended meanwhile, or may not have its mailbox yet.
    const LockAttempt again = try_lock(folder);
    if (again.state != LockAttempt::Taken) {
      if (again.state == LockAttempt::Held) hold(again.file, folder);
      return {ProfileClaimOutcome::Ours, {}};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return {ProfileClaimOutcome::Refused, "it has no window that answers"};
    }
    std::this_thread::sleep_for(times_.retry);
  }
}

// --- The mailbox -----------------------------------------------------------------------

void ProfileInstance::serve(std::function<void(std::optional<std::string>)> receive) {
  if (lock_ == INVALID_HANDLE_VALUE || mailbox_ != nullptr) return;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring class_name = mailbox_class();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &ProfileInstance::procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  RegisterClassExW(&window_class);  // fails harmlessly when already registered
  receive_ = std::move(receive);
  mailbox_ = CreateWindowExW(0, class_name.c_str(), mailbox_title(folder_).c_str(), 0, 0, 0, 0, 0,
                             HWND_MESSAGE, nullptr, instance, this);
  if (mailbox_ == nullptr) receive_ = {};
}

void ProfileInstance::stop_serving() {
  if (mailbox_ != nullptr) DestroyWindow(std::exchange(mailbox_, nullptr));
  receive_ = {};
}

LRESULT CALLBACK ProfileInstance::procedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ProfileInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && self != nullptr) {
    return self->receive(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT ProfileInstance::receive(const COPYDATASTRUCT* data) {
  // The bytes come from another process: read as sent, trusted in nothing.
  if (data == nullptr || data->dwData != hand_over_tag) return FALSE;
  std::optional<HandOverMessage> message = decode_hand_over(data->lpData, data->cbData);
  if (!message || message->folder != folder_) return FALSE;
  std::optional<std::string> argument;
  if (message->argument) argument = from_wide(*message->argument);
  // The later start may end now; the browser takes the argument after.
  ReplyMessage(TRUE);
  if (receive_) receive_(std::move(argument));
  return TRUE;
}

}  // namespace lumarind::win32
