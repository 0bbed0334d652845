# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads).
# The prebuilt dependencies (ICU, FreeType, libpng, zlib, GoogleTest) live in
# LUMARIND_WINDOWS_DEPS, which scripts/windows.sh fills; every one is a static
# library, and so are the C and C++ runtimes, so the program is one .exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT LUMARIND_WINDOWS_DEPS AND DEFINED ENV{LUMARIND_WINDOWS_DEPS})
  set(LUMARIND_WINDOWS_DEPS $ENV{LUMARIND_WINDOWS_DEPS})
endif()
# Try-compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMARIND_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${LUMARIND_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${LUMARIND_WINDOWS_DEPS})
# Only static archives: nothing may need a DLL beside the program.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config looks only at the cross-built dependencies, and with --static so
# that the static archives bring the libraries they need themselves.
set(ENV{PKG_CONFIG_LIBDIR} ${LUMARIND_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# ICU is linked statically: its headers must not declare DLL imports.
set(CMAKE_C_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION")
# GCC 12 reports impossible overlaps in inlined std::string appends at -O3
# (-Wrestrict false positives); the native build's compiler does not.
set(CMAKE_CXX_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION -Wno-restrict")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine; the wrapper reports a test skipped when Wine cannot start.
get_filename_component(_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_root}/scripts/wine-run.sh)
