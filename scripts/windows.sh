#!/usr/bin/env bash
# The Windows build: cross-compiles lumarind.exe with mingw-w64, runs every
# test under Wine and makes the release zip and the installer.
#   scripts/windows.sh            install, build, test, package
#   scripts/windows.sh build      install and build only
# Dependencies are cross-built once from Debian's source packages into
# build/windows/deps and reused while this script's recipe is unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/windows"
deps="$out/deps"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
triple=x86_64-w64-mingw32
started=$SECONDS

say() { printf '== %s\n' "$*" >&2; }

# --- Packages -------------------------------------------------------------------------

install_packages() {
  local packages=(
    cmake ninja-build pkg-config dpkg-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev icu-devtools libgtest-dev nlohmann-json3-dev
    wine wine64 xvfb xdotool x11-utils imagemagick nsis zip unzip
  )
  local missing=() package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

source "$root/scripts/windows-deps.sh"

# --- main -------------------------------------------------------------------------------------

# The icon is drawn on the build machine by a native lumarind-tool.
build_host_tool() {
  "$root/scripts/setup.sh"
  cmake -S "$root" -B "$out/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIND_TESTS=OFF >/dev/null
  cmake --build "$out/host" --target lumarind-tool >/dev/null
}

build_program() {
  cmake -S "$root" -B "$out/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DLUMARIND_WINDOWS_DEPS="$deps" \
    -DLUMARIND_HOST_TOOL="$out/host/tools/lumarind-tool" >/dev/null
  cmake --build "$out/app"
}

# The release files: a zip of lumarind.exe with the licences, and the installer.
package() {
  local files="$out/release/files" version
  version=$(sed -n 's/^project(LumarindBrowser VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  rm -rf "$out/release" && mkdir -p "$files/licences"
  cp "$out/app/src/app/lumarind.exe" "$files/"
  cp "$root/LICENSE" "$files/licences/Lumarind-LICENSE.txt"
  cp "$root/assets/fonts/OFL.txt" "$files/licences/Inter-OFL.txt"
  cp "$root/assets/icons/LICENSE.md" "$files/licences/icons-LICENSE.md"
  cp "$out/src/freetype/docs/FTL.TXT" "$files/licences/FreeType-FTL.txt"
  cp "$out/src/libpng1.6/LICENSE" "$files/licences/libpng-LICENSE.txt"
  cp "$out/src/icu/LICENSE" "$files/licences/ICU-LICENSE.txt"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$files/licences/zlib-copyright.txt"
  (cd "$files" && zip -qr "$out/release/lumarind-$version-windows-x64.zip" .)
  makensis -V2 -DOUT="$out/release/lumarind-$version-setup.exe" -DFILES="$files" \
    "$root/scripts/windows-installer.nsi" >/dev/null
  say "release files in $out/release"
}

install_packages
build_dependencies
t0=$SECONDS
build_host_tool
build_program
say "program and tests built in $((SECONDS - t0)) s"
package
[ "${1:-}" = build ] && exit 0

# Every test under Wine (unit tests, conformance runners, scenarios, the
# smoke run), then the installer installed and removed silently.
t0=$SECONDS
ctest --test-dir "$out/app" --output-on-failure -j "$jobs"
"$root/tests/windows/installer.sh" "$root/scripts/wine-run.sh" \
  "$(ls "$out/release/"*-setup.exe)" "$out/installer-test"
say "tests under Wine ran in $((SECONDS - t0)) s"
say "done in $((SECONDS - started)) s"
