// The Windows backend of the platform seam. Everything it does is a thin
// translation to Win32, WebView2 and MCI; the browser's rules stay above it.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace lumarind {

struct Win32Options {
  // The UI font file (TrueType) the text fields use; empty for the system's.
  std::span<const unsigned char> field_font;
  // The face name inside that file.
  const wchar_t* field_font_face = L"Inter";
  // The window title (UTF-8).
  std::string_view title;
};

// Prepares the thread (a single-threaded COM apartment) and returns the
// platform; none when COM could not be initialised. COM is released when the
// platform is destroyed.
std::unique_ptr<Platform> make_win32_platform(const Win32Options& options);

}  // namespace lumarind
