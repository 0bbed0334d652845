#!/usr/bin/env bash
# Our parser and Node's `new URL()` over the same corpora (those of
# url_bench.cpp: hard, docs, generated), parsing and serializing, in
# interleaved rounds so that both see the same machine; prints each side's
# median rate per corpus and the ratio. With CORES (a taskset list) both run
# pinned to them; without, on the cores the caller may use, so that
# `taskset -c 0,1 scripts/bench.sh url` pins the whole comparison.
#   bench/url/compare_node.sh BENCH_URL_PROGRAM [ROUNDS] [CORES]
set -euo pipefail
program=$1 rounds=${2:-5} core=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
corpora=(hard docs generated)
if ! command -v node >/dev/null; then
  echo "node is not installed: no comparison" >&2
  exit 0
fi
pin=()
[ -n "$core" ] && command -v taskset >/dev/null && pin=(taskset -c "$core")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in "${corpora[@]}"; do
  "$program" --print-corpus="$name" >"$scratch/$name.txt"
done
# One rate per line in $scratch/NAME.ours and $scratch/NAME.node.
for ((i = 0; i < rounds; ++i)); do
  for name in "${corpora[@]}"; do
    "${pin[@]}" "$program" --benchmark_filter="^BM_ParseAndSerialize/$name\$" \
      --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
      awk -F, '/ParseAndSerialize/ { printf "%d\n", $7 }' >>"$scratch/$name.ours"
    "${pin[@]}" node "$here/node_url.mjs" "$scratch/$name.txt" 1 |
      awk '{ print $2 }' >>"$scratch/$name.node"
  done
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf 'URL parse + serialize, median of %d interleaved rounds (k addresses/s):\n' "$rounds"
printf '  %-10s %9s %9s %9s %7s\n' corpus addresses lumarind node ratio
for name in "${corpora[@]}"; do
  a=$(median "$scratch/$name.ours") b=$(median "$scratch/$name.node")
  awk -v name="$name" -v n="$(wc -l <"$scratch/$name.txt")" -v a="$a" -v b="$b" 'BEGIN {
    printf "  %-10s %9d %9.0f %9.0f %6.2fx\n", name, n, a / 1000, b / 1000, a / b
  }'
done
