# What `cmake --install` puts where on a freedesktop system (Linux and the
# like): the program, its desktop entry, icons rendered by our own renderer,
# AppStream metainfo, the manual page and the licences, and the pieces
# scripts/package.sh makes a Debian package of. Cross builds install nothing
# here: their tools cannot run on the build machine.
if(NOT UNIX OR APPLE OR CMAKE_CROSSCOMPILING OR NOT TARGET lumarind)
  return()
endif()

include(GNUInstallDirs)

set(LUMARIND_EXECUTABLE lumarind)
set(LUMARIND_PACKAGE lumarind)
set(LUMARIND_MAINTAINER "The ${LUMARIND_PROGRAM_NAME} developers <maintainers@lumarind.example>")
set(LUMARIND_ICON_SIZES 16 24 32 48 64 128 256 512)
# The gallery scene that is the AppStream screenshot, published beside the
# home page under this name.
set(LUMARIND_SCREENSHOT_SCENE home-violet)
set(LUMARIND_SCREENSHOT_URL "${PROJECT_HOMEPAGE_URL}screenshots/${LUMARIND_SCREENSHOT_SCENE}.png")
set(LUMARIND_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${LUMARIND_PACKAGE})

set(_data ${PROJECT_SOURCE_DIR}/data)
set(LUMARIND_DATA_DIR ${PROJECT_BINARY_DIR}/data)

# The profile folder's name has its home in the core; the manual page quotes it.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/core/core.h _profile_line
     REGEX "profile_folder_name = \"[^\"]+\"")
if(NOT _profile_line MATCHES "\"([^\"]+)\"")
  message(FATAL_ERROR "No profile_folder_name in src/core/core.h")
endif()
set(LUMARIND_PROFILE_FOLDER ${CMAKE_MATCH_1})

string(TOUPPER ${LUMARIND_EXECUTABLE} LUMARIND_MAN_NAME)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 _first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 _rest)
string(TOLOWER "${_first}" _first)
set(LUMARIND_MAN_SUMMARY "${_first}${_rest}")
set(LUMARIND_PACKAGE_SUMMARY "${LUMARIND_MAN_SUMMARY}")

# lumarind_dep5_text(var FILE): the text of FILE as the body of a field of a
# machine-readable copyright file: every line indented, blank lines as " .".
function(lumarind_dep5_text out file)
  file(READ ${file} _text)
  string(STRIP "${_text}" _text)
  string(REGEX REPLACE "[ \t]+\n" "\n" _text "${_text}")
  # Twice, since each pass leaves every second line of a run of blank lines.
  string(REPLACE "\n\n" "\n.\n" _text "${_text}")
  string(REPLACE "\n\n" "\n.\n" _text "${_text}")
  string(REPLACE "\n" "\n " _text "${_text}")
  set(${out} " ${_text}" PARENT_SCOPE)
endfunction()

# lumarind_copyright_line(var FILE): the holders named on FILE's first
# "Copyright (c)" line.
function(lumarind_copyright_line out file)
  file(STRINGS ${file} _line REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright \\(c\\) " "" _line "${_line}")
  set(${out} "${_line}" PARENT_SCOPE)
endfunction()

lumarind_copyright_line(LUMARIND_COPYRIGHT ${PROJECT_SOURCE_DIR}/LICENSE)
lumarind_copyright_line(LUMARIND_FONT_COPYRIGHT ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt)
lumarind_dep5_text(LUMARIND_LICENSE_TEXT ${PROJECT_SOURCE_DIR}/LICENSE)
lumarind_dep5_text(LUMARIND_FONT_LICENSE_TEXT ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt)

set(LUMARIND_DESKTOP_FILE ${LUMARIND_DATA_DIR}/${LUMARIND_APP_ID}.desktop)
set(LUMARIND_METAINFO_FILE ${LUMARIND_DATA_DIR}/${LUMARIND_APP_ID}.metainfo.xml)
set(_man ${LUMARIND_DATA_DIR}/${LUMARIND_EXECUTABLE}.1)
configure_file(${_data}/lumarind.desktop.in ${LUMARIND_DESKTOP_FILE} @ONLY)
configure_file(${_data}/lumarind.metainfo.xml.in ${LUMARIND_METAINFO_FILE} @ONLY)
configure_file(${_data}/lumarind.1.in ${_man} @ONLY)
configure_file(${_data}/copyright.in ${LUMARIND_DATA_DIR}/copyright @ONLY)
configure_file(${_data}/control.in ${LUMARIND_DATA_DIR}/control @ONLY)
# What scripts/package.sh needs to know of this build, one "key=value" a line.
file(WRITE ${LUMARIND_DATA_DIR}/package-info
     "package=${LUMARIND_PACKAGE}\nversion=${PROJECT_VERSION}\n"
     "release_date=${LUMARIND_RELEASE_DATE}\nmaintainer=${LUMARIND_MAINTAINER}\n"
     "doc_dir=${LUMARIND_DOC_DIR}\nman_page=${CMAKE_INSTALL_MANDIR}/man1/${LUMARIND_EXECUTABLE}.1\n")

# The icon in every size of the hicolor theme, and the screenshot, painted at
# build time.
set(_rendered)
foreach(_side IN LISTS LUMARIND_ICON_SIZES)
  set(_dir ${LUMARIND_DATA_DIR}/icons/${_side}x${_side}/apps)
  set(_png ${_dir}/${LUMARIND_APP_ID}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND lumarind-tool icon ${_side} ${_png}
    DEPENDS lumarind-tool
    COMMENT "Painting the ${_side} px icon"
    VERBATIM)
  list(APPEND _rendered ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${_side}x${_side}/apps)
endforeach()
set(LUMARIND_SCREENSHOT ${LUMARIND_DATA_DIR}/screenshots/${LUMARIND_SCREENSHOT_SCENE}.png)
add_custom_command(
  OUTPUT ${LUMARIND_SCREENSHOT}
  COMMAND lumarind-tool gallery ${LUMARIND_DATA_DIR}/screenshots ${LUMARIND_SCREENSHOT_SCENE}
  DEPENDS lumarind-tool
  COMMENT "Painting the screenshot"
  VERBATIM)
list(APPEND _rendered ${LUMARIND_SCREENSHOT})
add_custom_target(lumarind_desktop_images ALL DEPENDS ${_rendered})

install(TARGETS lumarind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lumarind_webkit LIBRARY DESTINATION ${LUMARIND_WEB_ENGINE_INSTALL_DIR})
install(FILES ${LUMARIND_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${LUMARIND_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LUMARIND_DATA_DIR}/copyright DESTINATION ${LUMARIND_DOC_DIR})
