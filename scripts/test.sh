#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the program, its tools and benchmarks optimised once (some warnings appear
# only at -O3), with warnings as errors in both; then runs every test on the
# sanitizer build. The optimised tree leaves the tests out: they are never run
# there, and on two cores they took it from under 2.5 to almost 6 minutes.
# Arguments go to ctest (e.g. -R url).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/sanitize"
# Line tables are enough for the sanitizers' stack traces and build faster
# than full debug information.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARIND_SANITIZE=ON \
  -DLUMARIND_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$build"

optimised="$root/build/release-check"
cmake -S "$root" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIND_WERROR=ON \
  -DLUMARIND_TESTS=OFF -DLUMARIND_BENCH=ON >/dev/null
cmake --build "$optimised"

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
exec ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
