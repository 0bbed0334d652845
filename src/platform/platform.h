// The platform seam: everything the core asks of the operating system, and
// the small value types it speaks in. Backends implement these interfaces.
#pragma once

#include "platform/time.h"

namespace lumarind {

// A system web view hosted in the main window, one per web tab.
class WebView {
 public:
  virtual ~WebView() = default;
};

// The main window.
class Window {
 public:
  virtual ~Window() = default;
};

}  // namespace lumarind
