#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one:
#   scripts/fuzz.sh TARGET [SECONDS [LIBFUZZER-FLAGS...]]   e.g. scripts/fuzz.sh url 300 -jobs=2
# A target's folder may hold `dict` (a libFuzzer dictionary) and `flags` (flags
# it needs, one line); flags given here come after them and win.
# Without a target it lists them. Corpora grow in fuzz/corpus-TARGET (not committed);
# the seeds in fuzz/TARGET/seeds are read but never written.
# With -jobs=N -workers=N every job runs SECONDS, so the run takes N times SECONDS of
# processor time; a soak worker paints on threads of its own and keeps about one
# and a half cores busy. The time limit starts once the corpus has been replayed,
# which takes the soak a while when its corpus has grown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
LUMARIND_SETUP_FUZZ=1 "$root/scripts/setup.sh"
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMARIND_TESTS=OFF -DLUMARIND_FUZZ=ON >/dev/null
if [ $# -eq 0 ]; then
  ls "$root/fuzz" | grep -v -e CMakeLists -e '^corpus-'
  exit 0
fi
target=$1 seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
cmake --build "$build" --target "fuzz_$target"
corpus="$root/fuzz/corpus-$target"
mkdir -p "$corpus"
seeds=() options=()
[ -d "$root/fuzz/$target/seeds" ] && seeds=("$root/fuzz/$target/seeds")
[ -f "$root/fuzz/$target/dict" ] && options+=("-dict=$root/fuzz/$target/dict")
[ -f "$root/fuzz/$target/flags" ] && read -ra flags <"$root/fuzz/$target/flags" && options+=("${flags[@]}")
exec "$build/fuzz/$target/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  "${options[@]}" "$@" "$corpus" "${seeds[@]}"
