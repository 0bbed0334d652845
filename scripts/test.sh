#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, then builds the optimised configuration once: some warnings appear
# only at -O3. Warnings are errors in both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/sanitize"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARIND_SANITIZE=ON \
  -DLUMARIND_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

optimised="$root/build/release-check"
cmake -S "$root" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIND_WERROR=ON \
  -DLUMARIND_BENCH=ON >/dev/null
cmake --build "$optimised"
