# Sourced by windows.sh: cross-builds the dependencies from Debian's source
# packages into $deps (static libraries, headers, pkg-config and CMake files).
# A change to this file, the toolchain or the ICU recipe builds them anew.

# apt with its own lists and caches under build/, reading the machine's Debian
# sources as source entries: nothing on the machine changes.
private_apt() {
  local apt="$out/apt"
  mkdir -p "$apt/sources.list.d" "$apt/preferences.d" "$apt/state/lists/partial" \
    "$apt/cache/archives/partial"
  local list
  : >"$apt/sources.list"
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list" >>"$apt/sources.list"
  done
  rm -f "$apt/sources.list.d/"*
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && sed 's/^Types: deb$/Types: deb-src/' "$list" >"$apt/sources.list.d/$(basename "$list")"
  done
  cat >"$apt/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::Etc::preferencesparts "$apt/preferences.d";
Dir::State "$apt/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF
  export APT_CONFIG="$apt/apt.conf"
  apt-get update -qq
}

# Unpacks a source package into $out/src/NAME; the newest version first, older
# ones when the mirror no longer has the newest one's files.
fetch_source() {
  local name=$1 dir="$out/src/$1" version
  [ -d "$dir" ] && return 0
  local work="$out/src/.fetch-$name"
  rm -rf "$work" && mkdir -p "$work"
  for version in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -V -r); do
    if (cd "$work" && apt-get source -qq "$name=$version" >/dev/null 2>&1); then
      mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)" "$dir"
      rm -rf "$work"
      say "$name $version"
      return 0
    fi
    rm -rf "${work:?}/"*
  done
  echo "could not fetch the source package $name" >&2
  return 1
}

cross_cmake() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DLUMARIND_WINDOWS_DEPS="$deps" \
    -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >/dev/null
  cmake --build "$build" >/dev/null
  cmake --install "$build" >/dev/null
}

build_icu() {
  local source="$out/src/icu/source" data="$out/icu-data"
  local version
  version=$(sed -n 's/^#define U_ICU_VERSION_MAJOR_NUM \([0-9]*\).*/\1/p' \
    "$source/common/unicode/uvernum.h")
  # The data package: only the UTS #46 mapping, taken from ICU's own data.
  rm -rf "$data" && mkdir -p "$data"
  echo uts46.nrm >"$data/list.txt"
  icupkg -tl -s "$source/data/in" -a "$data/list.txt" new "$data/icudt${version}l.dat"
  genccode -e "icudt${version}" -a gcc-mingw64 --skip-dll-export -d "$data" \
    "$data/icudt${version}l.dat" >/dev/null
  cross_cmake "$root/cmake/icu" "$out/icu-build" -DICU_SOURCE="$source" \
    -DICU_DATA="$data/icudt${version}l_dat.S"
}

build_dependencies() {
  local recipe
  recipe=$(cat "${BASH_SOURCE[0]}" "$root/cmake/mingw-w64.cmake" "$root/cmake/icu/CMakeLists.txt" | sha256sum | cut -c1-16)
  if [ -f "$deps/.recipe" ] && [ "$(cat "$deps/.recipe")" = "$recipe" ]; then
    say "dependencies: cached in $deps"
    return 0
  fi
  local t0=$SECONDS
  rm -rf "$deps" "$out/src" "$out/"*-build "$out/icu-data"
  mkdir -p "$deps/lib" "$deps/include" "$out/src"
  private_apt
  fetch_source icu
  fetch_source freetype
  fetch_source libpng1.6

  # zlib from Debian's mingw package.
  cp /usr/$triple/lib/libz.a "$deps/lib/"
  cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$deps/include/"
  mkdir -p "$deps/lib/pkgconfig"
  cat >"$deps/lib/pkgconfig/zlib.pc" <<EOF
prefix=$deps
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF
  say "zlib"
  cross_cmake "$out/src/libpng1.6" "$out/png-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$deps"
  say "libpng"
  cross_cmake "$out/src/freetype" "$out/freetype-build" -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_ROOT="$deps"
  say "freetype"
  build_icu
  say "icu"
  cross_cmake /usr/src/googletest "$out/gtest-build" -Dgtest_disable_pthreads=ON
  say "googletest"
  # nlohmann-json is header-only.
  cp -r /usr/include/nlohmann "$deps/include/"
  mkdir -p "$deps/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
  echo "$recipe" >"$deps/.recipe"
  say "dependencies built in $((SECONDS - t0)) s"
}

