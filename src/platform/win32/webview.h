// Web views through WebView2, its loader found at run time.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace lumarind::win32 {

class WebViewShell final : public lumarind::WebViewShell {
 public:
  // `parent` is where the main window's handle is kept once it exists.
  explicit WebViewShell(const HWND& parent) : parent_(parent) {}
  ~WebViewShell() override;
  WebViewShell(const WebViewShell&) = delete;
  WebViewShell& operator=(const WebViewShell&) = delete;

  // Creation is asynchronous in WebView2; this waits for each step while
  // pumping messages, so the caller sees one synchronous call.
  WebViewCreation create(const WebViewOptions& options, WebViewEvents events) override;

 private:
  // The loader: beside the program, else from the system's safe DLL search;
  // the description of what is missing when it cannot be had.
  std::string load_loader();

  const HWND& parent_;
  HMODULE loader_ = nullptr;
};

// The loader's locations, first to last: the program's folder, then the
// system's DLL search without the current folder.
inline constexpr const wchar_t* loader_file_name = L"WebView2Loader.dll";

}  // namespace lumarind::win32
