#!/usr/bin/env bash
# Our parser and Node's `new URL()` over the same corpus, parsing and
# serializing, in interleaved rounds so that both see the same machine; prints
# each side's median rate and the ratio. With CORES (a taskset list) both run
# pinned to them; without, on the cores the caller may use, so that
# `taskset -c 0,1 scripts/bench.sh url` pins the whole comparison.
#   bench/url/compare_node.sh BENCH_URL_PROGRAM [ROUNDS] [CORES]
set -euo pipefail
program=$1 rounds=${2:-5} core=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/corpus.txt"
if ! command -v node >/dev/null; then
  echo "node is not installed: no comparison" >&2
  exit 0
fi
pin=()
[ -n "$core" ] && command -v taskset >/dev/null && pin=(taskset -c "$core")
ours=() theirs=()
for ((i = 0; i < rounds; ++i)); do
  ours+=("$("${pin[@]}" "$program" --benchmark_filter=BM_ParseAndSerializeCorpus \
    --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
    awk -F, '/ParseAndSerialize/ { printf "%d", $7 }')")
  theirs+=("$("${pin[@]}" node "$here/node_url.mjs" "$corpus" 1 | awk '{ print $2 }')")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
a=$(median "${ours[@]}") b=$(median "${theirs[@]}")
awk -v a="$a" -v b="$b" -v n="$rounds" 'BEGIN {
  printf "URL parse + serialize, median of %d interleaved rounds:\n", n
  printf "  lumarind url::parse   %8.0f k addresses/s\n", a / 1000
  printf "  node new URL()        %8.0f k addresses/s\n", b / 1000
  printf "  ratio                 %8.2f x\n", a / b
}'
