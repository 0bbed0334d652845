#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all (or those matching $1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIND_TESTS=OFF \
  -DLUMARIND_BENCH=ON >/dev/null
cmake --build "$build"
for program in "$build"/bench/*/bench_*; do
  [ -x "$program" ] || continue
  case "$(basename "$program")" in *"${1:-}"*) "$program" --benchmark_min_time=0.2 ;; esac
done
# The URL parser beside Node's `new URL()`, when Node is installed.
case bench_url in *"${1:-}"*) "$root/bench/url/compare_node.sh" "$build/bench/url/bench_url" ;; esac
