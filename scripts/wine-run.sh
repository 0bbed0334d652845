#!/usr/bin/env bash
# Runs a Windows program under Wine: the emulator of the Windows build's tests.
# Exits with 77 (the tests' skip code) when Wine cannot start here. The Wine
# prefix lives in the build folder (WINEPREFIX overrides it) and is made on
# first use, once even when tests start in parallel.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
skip=77

wine=$(command -v wine) || {
  echo "wine-run: Wine is not installed; skipped" >&2
  exit $skip
}
if [ ! -f "$WINEPREFIX/.ready" ]; then
  mkdir -p "$WINEPREFIX" || exit $skip
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.ready"
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/.ready" ] || {
    echo "wine-run: Wine could not make its prefix in $WINEPREFIX; skipped" >&2
    exit $skip
  }
fi
exec "$wine" "$@"
