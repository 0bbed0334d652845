#!/usr/bin/env bash
# Builds the program in release form and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIND_TESTS=OFF >/dev/null
cmake --build "$build" --target lumarind
exec "$build/src/app/lumarind" "$@"
