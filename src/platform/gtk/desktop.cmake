# Whether the desktop libraries are here: GTK 3, WebKitGTK 4.1, GStreamer 1.0.
# LUMARIND_GTK=AUTO (the default) builds the backend, and the program on it,
# when they are found; ON requires them; OFF leaves both out. Read by the
# backend's folder and by src/app, whichever comes first.
include_guard(GLOBAL)
set(LUMARIND_GTK AUTO CACHE STRING "Build the GTK desktop backend and lumarind: AUTO, ON or OFF")
set_property(CACHE LUMARIND_GTK PROPERTY STRINGS AUTO ON OFF)

set(_found FALSE)
if(NOT LUMARIND_GTK STREQUAL "OFF")
  set(_modules gtk+-3.0 webkit2gtk-4.1 gstreamer-1.0 fontconfig pangoft2)
  if(LUMARIND_GTK STREQUAL "ON")
    pkg_check_modules(LUMARIND_DESKTOP REQUIRED IMPORTED_TARGET GLOBAL ${_modules})
  else()
    pkg_check_modules(LUMARIND_DESKTOP QUIET IMPORTED_TARGET GLOBAL ${_modules})
  endif()
  set(_found ${LUMARIND_DESKTOP_FOUND})
  if(NOT _found)
    message(STATUS "GTK 3, WebKitGTK 4.1 or GStreamer not found: no desktop backend, no lumarind")
  endif()
endif()
set_property(GLOBAL PROPERTY LUMARIND_DESKTOP_FOUND ${_found})
