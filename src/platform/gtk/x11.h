// What only the X11 side of GDK can answer, kept apart from the rest of the
// backend: Xlib's headers define names (None, CursorShape) the seam uses.
#pragma once

#include <gdk/gdk.h>

namespace lumarind::gtk {

// The time to give a request to come forward that arrived from another
// process: on X11 the server's time now, which window managers take as a
// fresh user action; elsewhere the current time (Wayland goes by the
// activation token instead).
guint32 time_of_request(GdkWindow* window);

// Names the application a window belongs to, as GTK's applications do on X11
// (_GTK_APPLICATION_ID), so that docks match it to its desktop entry.
// Wayland takes the application id from the program's name instead.
void set_application_id(GdkWindow* window, const char* id);

}  // namespace lumarind::gtk
