#include "files/files.h"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/native_files/native_files.h"

namespace lumarind::files {

namespace {

namespace native = lumarind::native_files;

// A local static is built on first use, so the hook can be set even while other statics are being
// initialised.
FaultHook& fault_hook() {
  static FaultHook hook;
  return hook;
}

int injected_fault(Step step) {
  const FaultHook& hook = fault_hook();
  return hook ? hook(step) : 0;
}

WriteOutcome failed(int code) { return WriteOutcome{error_from_code(code)}; }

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

// Closes and deletes a temporary file that will not be renamed and reports
// `code`; a failed close or delete would add nothing to that error.
WriteOutcome abandon(native::File& file, const std::filesystem::path& temp, int code) {
  static_cast<void>(file.close());
  native::remove_file(temp);
  return failed(code);
}

// Writes the content to a new temporary file, flushed and closed; a failing
// Write fault writes half of it first, as a full disk would.
WriteOutcome write_temporary(const std::filesystem::path& temp, std::string_view content) {
  if (const int fault = injected_fault(Step::Create)) return failed(fault);
  // The name is this process's own, so whatever stands there is left over
  // from an earlier process of the same id, or was put there. It goes first;
  // the file is then made new, never opened through a link put there meanwhile
  // (which would be written through, then renamed into the target's place).
  native::remove_file(temp);
  native::CreateResult created = native::create_for_writing(temp);
  if (created.error) return failed(created.error);
  native::File& file = created.file;

  const int write_fault = injected_fault(Step::Write);
  const std::string_view written = write_fault ? content.substr(0, content.size() / 2) : content;
  if (const int code = native::write_all(file, written)) return abandon(file, temp, code);
  if (write_fault) return abandon(file, temp, write_fault);

  if (const int fault = injected_fault(Step::Flush)) return abandon(file, temp, fault);
  if (const int code = native::flush(file)) return abandon(file, temp, code);

  const int close_fault = injected_fault(Step::Close);
  const int close_error = file.close();
  if (close_fault || close_error) {
    native::remove_file(temp);
    return failed(close_fault ? close_fault : close_error);
  }
  return {};
}

}  // namespace

FileError error_from_code(int code) { return {code, native::error_text(code)}; }

void set_fault_hook(FaultHook hook) { fault_hook() = std::move(hook); }

std::string temp_file_name(std::string_view temp_prefix) {
  std::string name(temp_prefix);
  name += std::to_string(native::process_id());
  name += ".tmp";
  return name;
}

std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::string_view temp_prefix) {
  constexpr std::string_view suffix = ".tmp";
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= temp_prefix.size() + suffix.size() || !name.starts_with(temp_prefix) ||
        !name.ends_with(suffix)) {
      continue;
    }
    const std::string_view digits = std::string_view(name).substr(
        temp_prefix.size(), name.size() - temp_prefix.size() - suffix.size());
    std::uint64_t owner = 0;
    const auto [end_of_number, parsed] =
        std::from_chars(digits.data(), digits.data() + digits.size(), owner);
    if (parsed != std::errc() || end_of_number != digits.data() + digits.size()) continue;
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error) || it->is_symlink(kind_error)) continue;
    if (native::process_running(owner)) continue;
    if (native::remove_file(it->path()) == 0) ++removed;
  }
  return removed;
}

ReadOutcome read_bounded(const std::filesystem::path& file, std::size_t limit) {
  // One byte more than the limit tells a file of exactly `limit` bytes from a
  // longer one.
  native::ReadResult read = native::read_at_most(file, limit + 1);
  ReadOutcome out;
  if (read.error) {
    out.error = error_from_code(read.error);
    return out;
  }
  out.larger = read.bytes.size() > limit;
  if (out.larger) read.bytes.resize(limit);
  out.bytes = std::move(read.bytes);
  return out;
}

WriteOutcome replace_file(const std::filesystem::path& folder, std::string_view file_name,
                          std::string_view temp_prefix, std::string_view content) {
  if (const int code = make_folder(folder)) return failed(code);
  const std::filesystem::path temp = folder / temp_file_name(temp_prefix);
  const std::filesystem::path target = folder / std::string(file_name);  // ASCII names
  if (WriteOutcome written = write_temporary(temp, content); !written) return written;

  const int rename_fault = injected_fault(Step::Rename);
  if (const int code = rename_fault ? rename_fault : native::replace_by_rename(temp, target)) {
    native::remove_file(temp);
    return failed(code);
  }

  // Flush the folder so the new name survives a power cut. The file is already
  // in place, complete, so a failure here is not reported as a failed save.
  native::flush_folder(folder.empty() ? std::filesystem::path(".") : folder);
  return {};
}

}  // namespace lumarind::files
