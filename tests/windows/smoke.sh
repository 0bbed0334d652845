#!/usr/bin/env bash
# smoke.sh WINE_RUN LUMARIND_EXE HOST_TOOL OUT_DIR
# lumarind.exe under Wine on its own Xvfb display: the window "Lumarind
# Browser" appears; its picture equals the in-memory platform's home frame of
# the same size, the clock excepted; a web tab shows the WebView2 failure box
# (Wine has no WebView2 runtime); after the box the home page still answers
# clicks, and closing the window ends the program with status 0.
# Exits with 77 (skipped) when Xvfb, xdotool, ImageMagick or Wine is missing.
set -uo pipefail
wine_run=$1 exe=$2 tool=$3 out=$4
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for program in Xvfb xdotool import compare convert; do
  command -v "$program" >/dev/null || skip "$program is not installed"
done
rm -rf "$out" && mkdir -p "$out/profile"
# Motion off: the background stands still, so the frames can be compared.
echo '{"motion":false}' >"$out/profile/shell-v1.json"

exec 3>"$out/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || skip "Xvfb did not start"
export DISPLAY=:$(head -1 "$out/display")

LUMARIND_NATIVE_PROFILE="$out/profile" "$wine_run" "$exe" >"$out/app.log" 2>&1 &
app=$!
windows() { xdotool search --name '^Lumarind Browser$' 2>/dev/null; }
wait_for_windows() {  # COUNT SECONDS
  for _ in $(seq $(($2 * 10))); do
    [ "$(windows | wc -l)" -eq "$1" ] && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
if ! wait_for_windows 1 90; then
  wait "$app"
  [ $? -eq 77 ] && skip "Wine could not start"
  fail "no window \"Lumarind Browser\" appeared"
fi
main=$(windows | head -1)
eval "$(xdotool getwindowgeometry --shell "$main")"
width=$WIDTH height=$HEIGHT
echo "window \"Lumarind Browser\" ${width}x${height}"
xdotool mousemove 1590 990  # no hover
sleep 2
import -window "$main" "$out/window.png"

# The reference: the same start-up on the in-memory platform.
cat >"$out/home.scenario" <<SCENARIO
env LUMARIND_NATIVE_PROFILE $out/profile
size $width $height 1
start
wait 1000
screenshot $out/home.png
SCENARIO
"$tool" scenario "$out/home.scenario" || fail "the reference frame could not be made"
# The clock (bottom left of the home page) shows the time of each run.
clock="rectangle 0,$((height - 72)) 280,$height"
for picture in window home; do
  convert "$out/$picture.png" -fill black -draw "$clock" "$out/$picture-masked.png"
done
differing=$(compare -metric AE "$out/window-masked.png" "$out/home-masked.png" \
  "$out/difference.png" 2>&1)
echo "pixels differing outside the clock: $differing"
[ "$differing" = 0 ] || fail "the window's picture differs from the home frame"

# A web tab: an address typed into the home search box.
xdotool mousemove $((width / 2 - 100)) 409 click 1
sleep 0.5
xdotool type --delay 20 "https://example.com"
xdotool key Return
wait_for_windows 2 30 || fail "no WebView2 failure box appeared"
box=$(windows | grep -v "^$main$" | head -1)
import -window "$box" "$out/box.png"
echo "WebView2 failure box shown"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 16)) click 1  # its OK button
wait_for_windows 1 10 || fail "the failure box did not close"

# Still usable: a click on the Add tile opens the shortcut editor.
xdotool mousemove 1590 990
sleep 0.5
import -window "$main" "$out/before-click.png"
xdotool mousemove 723 477 click 1
sleep 1
xdotool mousemove 1590 990
sleep 0.5
import -window "$main" "$out/after-click.png"
changed=$(compare -metric AE "$out/before-click.png" "$out/after-click.png" null: 2>&1)
echo "pixels changed by the click after the box: $changed"
[ "$changed" != 0 ] || fail "the home page did not answer a click after the box"

# Closed by its own close button (top right), after Escape closes the panel.
xdotool key Escape
sleep 0.5
xdotool mousemove $((width - 25)) 21 click 1
for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "closing the window did not end the program"
wait "$app"
status=$?
app=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "closed with status 0"
