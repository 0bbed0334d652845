#!/usr/bin/env bash
# Builds the program in release form and runs it. On a machine without a
# display it runs it under a virtual one (Xvfb), waits for the home page,
# saves a screenshot of the real window to a new PNG in the temporary folder
# and prints the PNG's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIND_TESTS=OFF >/dev/null
cmake --build "$build" --target lumarind
program="$build/src/app/lumarind"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

work=$(mktemp -d)
xvfb=
app=
cleanup() {
  local pid
  for pid in $app $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb takes a free display number itself and writes it to the descriptor.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "run.sh: the virtual display did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

"$program" "$@" &
app=$!
# The home page is painted once the window is mapped; a short settle lets
# the first frames (panel fade, dock, tiles) finish.
if ! window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Lumarind Browser$' | head -n1) ||
  [ -z "$window" ]; then
  echo "run.sh: the browser window did not appear" >&2
  exit 1
fi
sleep 2
if ! kill -0 "$app" 2>/dev/null; then
  echo "run.sh: the browser ended before its screenshot" >&2
  exit 1
fi
# A fresh file of an unguessable name: the temporary folder is shared.
shot=$(mktemp "${TMPDIR:-/tmp}/lumarind-window-XXXXXXXXXX.png")
import -window "$window" "png:$shot"
echo "$shot"
