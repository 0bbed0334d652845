// The Windows services behind the seam, each a thin translation: the text
// fields (EDIT controls), MCI, the open-file dialog, the shell, the keyboard,
// the clocks and the system's settings.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"

namespace lumarind::win32 {

// The DPI of a window, or of the system, through the per-monitor functions
// where the system has them (looked up at run time), else the screen's.
UINT window_dpi(HWND window);
UINT system_dpi();
// DPI / 96 clamped to 1..4.
float scale_of(UINT dpi);

class TextFields final : public lumarind::TextFields {
 public:
  TextFields(std::span<const unsigned char> font, const wchar_t* face)
      : font_file_(font), face_(face) {}
  ~TextFields() override;
  TextFields(const TextFields&) = delete;
  TextFields& operator=(const TextFields&) = delete;

  // The five hidden controls on the main window, with their brushes.
  void create(HWND parent);
  // Releases fonts, brushes and the embedded font.
  void destroy();
  // The field of a control id, or none.
  static std::optional<std::size_t> field_of(int control_id);
  // WM_CTLCOLOREDIT for field i: its colours and brush.
  HBRUSH colour(std::size_t field, HDC dc) const;
  bool is_field(HWND window) const;

  void set_text(std::size_t field, std::string_view text) override;
  std::string text(std::size_t field) const override;
  void place(std::size_t field, PixelRect rect) override;
  void hide(std::size_t field) override;
  void focus(std::size_t field) override;
  bool has_focus(std::size_t field) const override;
  void select(std::size_t field, std::size_t start, std::optional<std::size_t> end) override;
  void set_font_pixel_size(std::size_t field, int pixels) override;

 private:
  std::span<const unsigned char> font_file_;
  const wchar_t* face_;
  HANDLE font_resource_ = nullptr;
  std::array<HWND, text_field_count> controls_{};
  std::array<HBRUSH, text_field_count> brushes_{};
  std::array<HFONT, text_field_count> fonts_{};
};

class Media final : public lumarind::Media {
 public:
  std::optional<std::string> command(std::string_view text) override;
};

class FilePicker final : public lumarind::FilePicker {
 public:
  explicit FilePicker(const HWND& owner) : owner_(owner) {}
  std::optional<std::filesystem::path> choose_file(const std::vector<FileFilter>& filters) override;

 private:
  const HWND& owner_;
};

class Shell final : public lumarind::Shell {
 public:
  explicit Shell(const HWND& owner) : owner_(owner) {}
  bool open_vpn_settings() override;

 private:
  const HWND& owner_;
};

class Keyboard final : public lumarind::Keyboard {
 public:
  bool is_down(Key key) const override;
};

class Clock final : public lumarind::Clock {
 public:
  Instant now() const override;
  LocalTime local_time() const override;
};

class System final : public lumarind::System {
 public:
  std::optional<std::string> environment(std::string_view name) const override;
  std::filesystem::path temporary_folder() const override;
  std::uint32_t process_id() const override;
  bool client_area_animations() const override;
  PixelSize screen_size() const override;
  float system_scale() const override;
  std::optional<std::string> first_argument() const override;
};

// 0x00RRGGBB as a COLORREF (0x00BBGGRR).
constexpr COLORREF colour_ref(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace lumarind::win32
