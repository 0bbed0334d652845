#!/usr/bin/env bash
# instance.sh WINE_RUN LUMARIND_EXE OUT_DIR
# One browser per profile folder: several lumarind.exe under Wine on their own
# Xvfb display.
#  1. A later start on the running browser's profile with an https address
#     ends with status 0; the running browser opens the address in a web tab,
#     which shows its WebView2 failure box (Wine has no WebView2 runtime): a
#     window of the first process, never a main window of the later one.
#  2. A later start with an http address ends with status 0 and opens nothing.
#  3. A start on another profile opens a main window of its own.
#  4. Once the first browser is killed, a start on its profile opens its own
#     window, and a later start after it hands over to it.
# Exits with 77 (skipped) when Xvfb, xdotool or Wine is missing.
set -uo pipefail
wine_run=$1 exe=$2 out=$3
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for program in Xvfb xdotool; do
  command -v "$program" >/dev/null || skip "$program is not installed"
done
rm -rf "$out" && mkdir -p "$out"

exec 3>"$out/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || skip "Xvfb did not start"
export DISPLAY=:$(head -1 "$out/display")

# start NAME PROFILE [ARGUMENT]: lumarind.exe in the background on the profile
# folder $out/PROFILE; its process id in $started.
start() {
  local name=$1 profile=$2
  shift 2
  LUMARIND_NATIVE_PROFILE="$out/$profile" "$wine_run" "$exe" "$@" >"$out/$name.log" 2>&1 &
  started=$!
  pids+=("$started")
}
# finish PID SECONDS: waits for the process to end; its status in $status.
finish() {
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && return 1
  wait "$1"
  status=$?
}
# The windows named "Lumarind Browser", one a line: id, process id, width.
windows() {
  local id
  for id in $(xdotool search --name '^Lumarind Browser$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    echo "$id $(xdotool getwindowpid "$id" 2>/dev/null) $WIDTH"
  done
}
# wait_for_windows COUNT SECONDS
wait_for_windows() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(windows | wc -l)" -eq "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# The line of windows for a window that is not the main one, or nothing.
other_window() { windows | grep -v "^$main " | head -1; }

# --- The first browser -------------------------------------------------------------------

start first one
first=$started
if ! wait_for_windows 1 90; then
  finish "$first" 1 && [ "$status" -eq 77 ] && skip "Wine could not start"
  fail "the first browser opened no window \"Lumarind Browser\""
fi
read -r main main_pid main_width <<<"$(windows)"
echo "first browser: window $main of process $main_pid, ${main_width} pixels wide"
[ -f "$out/one/lock" ] || fail "the first browser made no lock file in its profile folder"

# --- 1. A later start with an https address -----------------------------------------------

start handing-https one https://example.com/
finish "$started" 60 || fail "the later start with an https address did not end"
[ "$status" -eq 0 ] || fail "the later start with an https address ended with status $status"
echo "later start with https://example.com/ ended with status 0"
wait_for_windows 2 30 || fail "the first browser showed no WebView2 failure box for the address"
read -r box box_pid box_width <<<"$(other_window)"
[ "$box_pid" = "$main_pid" ] ||
  fail "the new window belongs to process $box_pid, not to the first browser ($main_pid)"
[ "$box_width" -lt "$main_width" ] || fail "the new window is as wide as a main window"
echo "the first browser opened the address: its WebView2 failure box is up"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 16)) click 1  # its OK button
wait_for_windows 1 10 || fail "the failure box did not close"

# --- 2. A later start with an http address ------------------------------------------------

start handing-http one http://example.com/
finish "$started" 60 || fail "the later start with an http address did not end"
[ "$status" -eq 0 ] || fail "the later start with an http address ended with status $status"
sleep 3
[ "$(windows | wc -l)" -eq 1 ] || fail "a window opened for an http address"
echo "later start with http://example.com/ ended with status 0 and opened nothing"

# --- 3. A start on another profile ----------------------------------------------------------

start second two
second=$started
wait_for_windows 2 60 || fail "a start on another profile opened no window"
read -r _ other_pid other_width <<<"$(other_window)"
[ "$other_pid" != "$main_pid" ] || fail "the first browser opened the window for another profile"
[ "$other_width" -eq "$main_width" ] || fail "the start on another profile opened no main window"
kill -0 "$second" 2>/dev/null || fail "the browser on another profile ended"
echo "a start on another profile has a main window of its own"
kill "$second"
finish "$second" 30 || fail "the browser on another profile did not end when told to"
wait_for_windows 1 10 || fail "the window of the browser on another profile stayed"

# --- 4. After the first browser is killed ---------------------------------------------------

kill -KILL "$main_pid"
finish "$first" 30 || fail "the first browser did not end when killed"
wait_for_windows 0 10 || fail "the first browser's window stayed after it was killed"
start third one
third=$started
wait_for_windows 1 60 || fail "a start on a killed browser's profile opened no window"
read -r main main_pid main_width <<<"$(windows)"
kill -0 "$third" 2>/dev/null || fail "the start on a killed browser's profile ended"
echo "a start on the killed browser's profile has a window of its own"
start handing-again one http://example.com/
finish "$started" 60 || fail "a later start after it did not end"
[ "$status" -eq 0 ] || fail "a later start after it ended with status $status"
[ "$(windows | wc -l)" -eq 1 ] || fail "a later start after it opened a window"
echo "a later start hands over to the new browser"
