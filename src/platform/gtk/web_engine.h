// The web engine, a module of its own that the backend loads when the first
// web view is made. WebKitGTK and the hundred libraries under it take a tenth
// of a second and tens of megabytes to load, and the home page needs none of
// them, so the window opens without them.
//
// This header is the whole contract between the two sides: GTK types and the
// seam's, no WebKit.
#pragma once

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace lumarind::gtk {

// What the engine needs of the window its views are laid in.
class WebHost {
 public:
  virtual bool alive() const = 0;
  // The overlay the views are children of.
  virtual GtkOverlay* overlay() const = 0;
  // A rectangle in device pixels, in the overlay's (logical) coordinates.
  virtual GdkRectangle to_logical(PixelRect rect) const = 0;
  // Re-lays the overlay's children after a placement changed.
  virtual void relayout() = 0;

 protected:
  ~WebHost() = default;
};

// A web view of the engine as the window reaches it from the view's widget,
// which holds it as object data under `hosted_view_key`.
class HostedWebView : public WebView {
 public:
  // Offers a key press to the page's accelerator handlers; whether one took it.
  virtual bool offer(Key key, bool menu_down) = 0;
  virtual GdkRectangle logical_bounds() const = 0;
};

inline constexpr const char* hosted_view_key = "lumarind-web-view";

// The view a widget of the overlay is, if it is one of the engine's.
inline HostedWebView* hosted_view(GtkWidget* widget) {
  if (widget == nullptr) return nullptr;
  return static_cast<HostedWebView*>(g_object_get_data(G_OBJECT(widget), hosted_view_key));
}

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual WebViewCreation create(WebHost& host, const WebViewOptions& options,
                                 WebViewEvents events) = 0;
};

// The module's one exported function, which makes the engine; the caller owns
// what it returns.
inline constexpr const char* web_engine_entry = "lumarind_make_web_engine";
using MakeWebEngine = WebEngine* (*)();

}  // namespace lumarind::gtk
