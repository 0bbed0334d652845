# Whether the desktop libraries are here: GTK 3, WebKitGTK 4.1, GStreamer 1.0.
# LUMARIND_GTK=AUTO (the default) builds the backend, and the program on it,
# when they are found; ON requires them; OFF leaves both out. Read by the
# backend's folder and by src/app, whichever comes first. The window links
# LUMARIND_DESKTOP; only the web engine module links LUMARIND_WEBKIT.
include_guard(GLOBAL)
set(LUMARIND_GTK AUTO CACHE STRING "Build the GTK desktop backend and lumarind: AUTO, ON or OFF")
set_property(CACHE LUMARIND_GTK PROPERTY STRINGS AUTO ON OFF)

set(_found FALSE)
if(NOT LUMARIND_GTK STREQUAL "OFF")
  set(_window_modules gtk+-3.0 gstreamer-1.0 fontconfig pangoft2)
  if(LUMARIND_GTK STREQUAL "ON")
    pkg_check_modules(LUMARIND_DESKTOP REQUIRED IMPORTED_TARGET GLOBAL ${_window_modules})
    pkg_check_modules(LUMARIND_WEBKIT REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0 webkit2gtk-4.1)
  else()
    pkg_check_modules(LUMARIND_DESKTOP QUIET IMPORTED_TARGET GLOBAL ${_window_modules})
    pkg_check_modules(LUMARIND_WEBKIT QUIET IMPORTED_TARGET GLOBAL gtk+-3.0 webkit2gtk-4.1)
  endif()
  if(LUMARIND_DESKTOP_FOUND AND LUMARIND_WEBKIT_FOUND)
    set(_found TRUE)
  else()
    message(STATUS "GTK 3, WebKitGTK 4.1 or GStreamer not found: no desktop backend, no lumarind")
  endif()
endif()
set_property(GLOBAL PROPERTY LUMARIND_DESKTOP_FOUND ${_found})

# Where the web engine module is installed, and that folder as seen from the
# program's, which is how the program finds it wherever the tree is unpacked.
# Cached, so the install rules at the top level see them too.
include(GNUInstallDirs)
set(LUMARIND_WEB_ENGINE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/lumarind CACHE INTERNAL "")
file(RELATIVE_PATH _from_program ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/lumarind)
set(LUMARIND_WEB_ENGINE_FROM_PROGRAM ${_from_program} CACHE INTERNAL "")
