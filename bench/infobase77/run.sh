#!/usr/bin/env bash
# The 7.7 recipient query benchmark: the report's query over two catalogs (a
# list of every twentieth customer group and every hundredth employee, a sex
# condition, grouped by recipient and number) through a 7.7 module in the
# stand-in, against hand-written SQL on the same SQLite file, at 10,000 and
# 100,000 items (nine tenths customers, 100 a group in three levels; one tenth
# employees), and once more without the list (every recipient of the sex).
# The program times itself (best of five runs). Builds its own
# release tree without sanitizers. Usage: bench/infobase77/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/bench-infobase}"

cmake --preset native -B "$build" -DNOMVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target infobase77-query-bench -j2 >/dev/null
bench="$build/bench/infobase77/infobase77-query-bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in 10000 100000; do
    python3 "$root/bench/infobase77/generate.py" "$n" $((n / 100)) "$work/ib.json"
    "$bench" "$work/ib.json" "$work/ib.sqlite" 5
done
