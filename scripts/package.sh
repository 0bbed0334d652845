#!/usr/bin/env bash
# Builds the Debian package of the program into OUT_DIR (default build/):
#   scripts/package.sh [OUT_DIR]
# The package holds what `cmake --install` lays out under /usr, built with
# Debian's hardening flags; its dependencies are computed from the binary by
# dpkg-shlibdeps. Where lintian is installed, the package is checked with it.
set -euo pipefail
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
LUMARIND_SETUP_PACKAGE=1 "$root/scripts/setup.sh"
out=$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)
build="$root/build/package"

flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIND_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$build"

info() { sed -n "s/^$1=//p" "$build/data/package-info"; }
package=$(info package) version=$(info version)
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
DESTDIR="$tree" cmake --install "$build" >/dev/null

# Debian keeps manual pages and changelogs compressed, without time stamps.
gzip -9n "$tree/usr/$(info man_page)"
doc="$tree/usr/$(info doc_dir)"
{
  printf '%s (%s) unstable; urgency=medium\n\n' "$package" "$version"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- %s  %s\n' "$(info maintainer)" "$(date -u -R -d "$(info release_date)")"
} | gzip -9n >"$doc/changelog.gz"

# dpkg-shlibdeps reads the package's name from a source control file.
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" \
  >"$work/debian/control"
# The programs, and the modules they load (the web engine).
programs=() modules=()
while IFS= read -r -d '' program; do programs+=("$program"); done \
  < <(find "$tree/usr/bin" -type f -perm -u+x -print0)
while IFS= read -r -d '' module; do modules+=("$module"); done \
  < <(find "$tree/usr/lib" -type f -name '*.so' -print0)
depends=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]/#/-e}" "${modules[@]/#/-e}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# Symbols and the compilers' notes are of no use to the package's users.
strip --remove-section=.comment --remove-section=.note "${programs[@]}"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${modules[@]}"

mkdir -p "$tree/DEBIAN"
control=$(<"$build/data/control")
shopt -u patsub_replacement 2>/dev/null || true
control=${control//'{{ARCHITECTURE}}'/$arch}
control=${control//'{{INSTALLED_SIZE}}'/$(du -sk --exclude=DEBIAN "$tree" | cut -f1)}
control=${control//'{{DEPENDS}}'/$depends}
printf '%s\n' "$control" >"$tree/DEBIAN/control"
(cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
  >"$tree/DEBIAN/md5sums"

deb="$out/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
if command -v lintian >/dev/null; then
  lintian --fail-on error --info "$deb" >&2
fi
echo "$deb"
