#!/usr/bin/env bash
# check_install.sh BUILD STAGING APP_ID EXECUTABLE PACKAGE ENGINE SIZE...: installs
# BUILD under STAGING and checks that every piece is where the desktop looks for
# it, that the pieces name each other, and that the web engine module is at
# ENGINE, the path the program looks for it at relative to its own folder.
set -euo pipefail
build=$1 staging=$2 app_id=$3 executable=$4 package=$5 engine=$6
shift 6
rm -rf "$staging"
cmake --install "$build" --prefix "$staging/usr" >/dev/null
share=$staging/usr/share
failed=0
fail() { echo "$*" >&2; failed=1; }
expect_file() { [ -f "$1" ] || fail "missing: ${1#"$staging"}"; }

[ -x "$staging/usr/bin/$executable" ] || fail "missing program: /usr/bin/$executable"
[ -f "$staging/usr/bin/$engine" ] || fail "missing web engine: /usr/bin/$engine"
desktop=$share/applications/$app_id.desktop
expect_file "$desktop"
expect_file "$share/metainfo/$app_id.metainfo.xml"
expect_file "$share/man/man1/$executable.1"
expect_file "$share/doc/$package/copyright"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_side() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
for size in "$@"; do
  icon=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [ -f "$icon" ]; then
    [ "$(png_side "$icon")" = "${size}x${size}" ] || fail "$icon is $(png_side "$icon"), not ${size}x${size}"
  else
    fail "missing icon: ${icon#"$staging"}"
  fi
done

if [ -f "$desktop" ]; then
  grep -qx "Exec=$executable %u" "$desktop" || fail "the desktop entry does not start $executable"
  grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"
  grep -qx 'Categories=Network;WebBrowser;' "$desktop" || fail "the desktop entry is not a web browser"
  grep -qx 'MimeType=x-scheme-handler/https;' "$desktop" || fail "the desktop entry does not handle https"
fi
grep -q "The Inter Project Authors" "$share/doc/$package/copyright" ||
  fail "the copyright file lacks the fonts' licence"
exit "$failed"
