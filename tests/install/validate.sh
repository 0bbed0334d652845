#!/usr/bin/env bash
# validate.sh VALIDATOR [ARGS...] FILE: runs the validator; passes only when it
# accepts the file and has nothing to say beyond a verdict of success. Exits 77
# (skipped) when the validator is not installed.
set -uo pipefail
command -v "$1" >/dev/null || { echo "$1 is not installed" >&2; exit 77; }
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit 1
# Anything but blank lines and the success line is a warning or a hint.
! printf '%s\n' "$output" | grep -v -e '^$' -e 'Validation was successful' | grep -q .
