#!/usr/bin/env bash
# conformance.sh EXPECTED_FAILURES COMMAND...   (COMMAND may begin with an emulator)
# Runs a conformance runner that prints "FAIL <case id>" for each failing case and
# passes when the failing cases are exactly those listed (one id, a tab and the
# reason per line; '#' starts a comment line). Listed cases that now pass fail
# the run too, so the list never goes stale.
set -uo pipefail
expected=$1
shift
# A runner under an emulator (the Windows build under Wine) may end its lines
# with CR LF; 77 is the emulator's word that it could not start: skipped.
output=$("$@" | sed 's/\r$//')
status=${PIPESTATUS[0]}
printf '%s\n' "$output"
[ "$status" -eq 77 ] && exit 77
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
  echo "runner exited with status $status" >&2
  exit 1
fi
failing=$(printf '%s\n' "$output" | sed -n 's/^FAIL //p' | LC_ALL=C sort -u)
listed=$(grep -v -e '^#' -e '^$' "$expected" | cut -f1 | LC_ALL=C sort -u)
unexpected=$(LC_ALL=C comm -23 <(printf '%s\n' "$failing") <(printf '%s\n' "$listed") | sed '/^$/d')
stale=$(LC_ALL=C comm -13 <(printf '%s\n' "$failing") <(printf '%s\n' "$listed") | sed '/^$/d')
if [ -n "$unexpected" ]; then
  printf 'unexpected failures:\n%s\n' "$unexpected" >&2
fi
if [ -n "$stale" ]; then
  printf 'listed as failing but passing now (remove them from %s):\n%s\n' "$expected" "$stale" >&2
fi
[ -z "$unexpected" ] && [ -z "$stale" ]
