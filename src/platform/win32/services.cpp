#include "platform/win32/services.h"

#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/win32/wide.h"

namespace lumarind::win32 {

namespace {

// A function of user32 or kernel32 that older systems lack.
template <typename Function>
Function system_function(const wchar_t* module, const char* name) {
  // Finds a module that is already loaded and takes no reference, so there is nothing to free.
  // Null means the function is missing, and callers must test for it.
  const HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

std::wstring read_window_text(HWND control) {
  // At most 32,768 units; a negative length counts as none.
  const int length = std::clamp(GetWindowTextLengthW(control), 0, 32768);
  // One unit more than the text, for the terminator GetWindowTextW writes. For "hello" the buffer
  // has 6 units, the call returns 5, and the resize cuts the terminator off.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

}  // namespace

// The lookup runs on the first call and is kept. A null window, a missing function or a DPI of 0
// falls back to the system's value.
UINT window_dpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get = system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (get != nullptr && window != nullptr) {
    if (const UINT dpi = get(window)) return dpi;
  }
  return system_dpi();
}

UINT system_dpi() {
  using GetDpiForSystemFn = UINT(WINAPI*)();
  static const auto get = system_function<GetDpiForSystemFn>(L"user32.dll", "GetDpiForSystem");
  if (get != nullptr) {
    if (const UINT dpi = get()) return dpi;
  }
  // For systems without GetDpiForSystem: asks the screen's device context, and settles for 96, the
  // DPI of 100 % scaling, if that fails too.
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// 144 DPI gives 1.5, while 72 is raised to 1 and 480 is lowered from 5 to 4.
float scale_of(UINT dpi) { return std::clamp(static_cast<float>(dpi) / 96.0f, 1.0f, 4.0f); }

// --- Text fields -----------------------------------------------------------------------

TextFields::~TextFields() { destroy(); }

// The inverse of the ids create() assigns: the first id is field 0, and the valid range ends just
// before first plus text_field_count.
std::optional<std::size_t> TextFields::field_of(int control_id) {
  const int first = static_cast<int>(first_field_control_id);
  if (control_id < first || control_id >= first + static_cast<int>(text_field_count)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(control_id - first);
}

// Call once the parent exists, and pair it with destroy(). A control that could not be created
// leaves a null in its slot.
void TextFields::create(HWND parent) {
  if (!font_file_.empty()) {
    DWORD installed = 0;
    // Makes the embedded font available to this process alone. If it fails, the handle stays null
    // and set_font_pixel_size() uses Segoe UI.
    font_resource_ =
        AddFontMemResourceEx(const_cast<unsigned char*>(font_file_.data()),
                             static_cast<DWORD>(font_file_.size()), nullptr, &installed);
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (std::size_t i = 0; i < text_field_count; ++i) {
    const TextFieldSpec& spec = text_field_specs[i];
    brushes_[i] = CreateSolidBrush(colour_ref(spec.background));
    // WS_VISIBLE is left out, so a field stays hidden at its token size until place() shows it.
    const DWORD style =
        WS_CHILD | WS_TABSTOP |
        (spec.multi_line ? WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
                         : ES_AUTOHSCROLL);
    // For a child window the menu argument carries the control id, which WM_COMMAND reports and
    // field_of() decodes.
    const auto id = static_cast<UINT_PTR>(first_field_control_id + i);
    controls_[i] = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 5, 5, parent,
                                   reinterpret_cast<HMENU>(id), instance, nullptr);
    if (controls_[i] != nullptr) {
      // Limits what the user can enter; text set by set_text() is not cut.
      SendMessageW(controls_[i], EM_LIMITTEXT, static_cast<WPARAM>(spec.limit), 0);
    }
  }
}

// Can be called twice, as the destructor does after an explicit call, because the handles are
// cleared as they are released. Fonts go before the font resource they may be drawn from. The
// controls are just forgotten, since their parent destroys them.
void TextFields::destroy() {
  for (HFONT& font : fonts_) {
    if (font != nullptr) DeleteObject(std::exchange(font, nullptr));
  }
  if (font_resource_ != nullptr) RemoveFontMemResourceEx(std::exchange(font_resource_, nullptr));
  for (HBRUSH& brush : brushes_) {
    if (brush != nullptr) DeleteObject(std::exchange(brush, nullptr));
  }
  controls_ = {};
}

HBRUSH TextFields::colour(std::size_t field, HDC dc) const {
  SetTextColor(dc, colour_ref(text_field_colour));
  // The background colour fills behind the letters and the brush fills the rest, so both come from
  // the same spec.
  SetBkColor(dc, colour_ref(text_field_specs[field].background));
  return brushes_[field];
}

// The null test matters because slots are null before create() and after destroy().
bool TextFields::is_field(HWND window) const {
  return window != nullptr &&
         std::find(controls_.begin(), controls_.end(), window) != controls_.end();
}

void TextFields::set_text(std::size_t field, std::string_view text) {
  // A single-line EDIT control answers with EN_CHANGE before this returns, so on_field_changed()
  // also runs for text set by the program.
  SetWindowTextW(controls_[field], to_wide(text).c_str());
}

std::string TextFields::text(std::size_t field) const {
  return from_wide(read_window_text(controls_[field]));
}

// Shows the field as well as moving it, above its siblings, without activating it.
void TextFields::place(std::size_t field, PixelRect rect) {
  SetWindowPos(controls_[field], HWND_TOP, rect.x, rect.y, rect.width, rect.height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void TextFields::hide(std::size_t field) { ShowWindow(controls_[field], SW_HIDE); }

void TextFields::focus(std::size_t field) { SetFocus(controls_[field]); }

bool TextFields::has_focus(std::size_t field) const {
  // GetFocus() returns null when no window of this thread has the focus, which would otherwise
  // match a missing control.
  return controls_[field] != nullptr && GetFocus() == controls_[field];
}

void TextFields::select(std::size_t field, std::size_t start, std::optional<std::size_t> end) {
  // An end of -1 means the end of the text, so a start of 0 without an end selects everything.
  SendMessageW(controls_[field], EM_SETSEL, static_cast<WPARAM>(start),
               end ? static_cast<LPARAM>(*end) : -1);
}

void TextFields::set_font_pixel_size(std::size_t field, int pixels) {
  const wchar_t* face = font_resource_ != nullptr ? face_ : L"Segoe UI";
  const HFONT font =
      CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, face);
  SendMessageW(controls_[field], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The control does not own its font, so the old one is deleted here, after the control has
  // switched to the new one.
  if (fonts_[field] != nullptr) DeleteObject(fonts_[field]);
  fonts_[field] = font;
}

// --- MCI, dialogs, shell ----------------------------------------------------------------

std::optional<std::string> Media::command(std::string_view text) {
  wchar_t returned[256] = {};
  // A nonzero result is an MCI error and gives none. A command that succeeds without a reply gives
  // an empty string, so callers can tell the two apart.
  if (mciSendStringW(to_wide(text).c_str(), returned, 256, nullptr) != 0) return std::nullopt;
  return from_wide(std::wstring_view(returned, wcsnlen(returned, 256)));
}

std::optional<std::filesystem::path> FilePicker::choose_file(const std::vector<FileFilter>& filters) {
  // "Description\0*.a;*.b\0...\0\0"
  std::wstring filter;
  for (const FileFilter& f : filters) {
    filter += to_wide(f.description);
    filter.push_back(L'\0');
    for (std::size_t i = 0; i < f.patterns.size(); ++i) {
      if (i > 0) filter.push_back(L';');
      filter += to_wide(f.patterns[i]);
    }
    filter.push_back(L'\0');
  }
  // Together with the null after the last pattern this makes the double null that ends the list.
  filter.push_back(L'\0');
  // Starts as zeros, so the dialog opens with no file name filled in, and leaves room for long
  // paths.
  std::vector<wchar_t> file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // OFN_NOCHANGEDIR restores the process's current folder, which browsing would otherwise change
  // and so shift relative paths.
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  // Cancelling and failing both give none.
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  return std::filesystem::path(std::wstring(file.data()));
}

bool Shell::open_vpn_settings() {
  const HINSTANCE result = ShellExecuteW(owner_, L"open", L"ms-settings:network-vpn", nullptr,
                                         nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

// --- Keyboard, clocks, system ----------------------------------------------------------------

bool Keyboard::is_down(Key key) const { return (GetKeyState(static_cast<int>(key)) & 0x8000) != 0; }

// Keeps the epoch of steady_clock, so readings are good for comparing and subtracting but say
// nothing about the date.
Instant Clock::now() const {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return Instant(std::chrono::duration_cast<Duration>(since));
}

LocalTime Clock::local_time() const {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // The order must follow the members of LocalTime. SYSTEMTIME also counts weekdays from 0 for
  // Sunday, so no conversion is needed.
  return {t.wYear, t.wMonth, t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond};
}

std::optional<std::string> System::environment(std::string_view name) const {
  const std::wstring wide_name = to_wide(name);
  // A size of 0 has to be told apart by the last error, so an older error must not linger. An
  // unset variable gives none; other zero results count as empty.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  // The first call counts the terminator and this one does not: for "abc" they return 4 and 3, and
  // the resize drops the extra unit.
  size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(size);
  return from_wide(value);
}

std::filesystem::path System::temporary_folder() const {
  using GetTempPath2WFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const auto get2 = system_function<GetTempPath2WFn>(L"kernel32.dll", "GetTempPath2W");
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length =
      get2 != nullptr ? get2(MAX_PATH + 1, buffer) : GetTempPathW(MAX_PATH + 1, buffer);
  // Zero is a failure, and a larger number is the size that would have been needed; both give an
  // empty path.
  if (length == 0 || length > MAX_PATH + 1) return {};
  return std::filesystem::path(std::wstring(buffer, length));
}

std::uint32_t System::process_id() const { return GetCurrentProcessId(); }

bool System::client_area_animations() const {
  BOOL enabled = FALSE;
  // A failed query counts as animations being off.
  return SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0) && enabled;
}

// Measures the primary screen, in pixels.
PixelSize System::screen_size() const {
  return {static_cast<std::uint32_t>(std::max(GetSystemMetrics(SM_CXSCREEN), 0)),
          static_cast<std::uint32_t>(std::max(GetSystemMetrics(SM_CYSCREEN), 0))};
}

// Not clamped, unlike scale_of(): 480 DPI gives 5 here.
float System::system_scale() const { return static_cast<float>(system_dpi()) / 96.0f; }

std::optional<std::string> System::first_argument() const {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::nullopt;
  std::optional<std::string> first;
  // Entry 0 is the program itself. The text is copied out before LocalFree releases the whole
  // array in one block.
  if (count > 1) first = from_wide(arguments[1]);
  LocalFree(arguments);
  return first;
}

}  // namespace lumarind::win32
