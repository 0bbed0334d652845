/*
 * Both functions check the window's own backend at run time, because a GDK built with X11 support
 * can also run on Wayland; a null window counts as not X11.
 */
#include "platform/gtk/x11.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace lumarind::gtk {

guint32 time_of_request(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
  if (window != nullptr && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#else
  (void)window;
#endif
  return GDK_CURRENT_TIME;
}

void set_application_id(GdkWindow* window, const char* id) {
#ifdef GDK_WINDOWING_X11
  if (window != nullptr && GDK_IS_X11_WINDOW(window)) {
    gdk_x11_window_set_utf8_property(window, "_GTK_APPLICATION_ID", id);
  }
#else
  (void)window;
  (void)id;
#endif
}

}  // namespace lumarind::gtk
