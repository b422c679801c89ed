#!/usr/bin/env bash
# The query benchmark: the send operation's query of two sources (a phone
# attribute and a phone register, with the sex and hierarchy conditions and a
# list of every twentieth group) through the stand-in, against hand-written
# SQL on the same SQLite file, at 10,000 and 100,000 customers (100 customers
# a group, groups in three levels, one register record per customer). The
# program times itself (best of five runs). Builds its own release tree
# without sanitizers. Usage: bench/infobase/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/bench-infobase}"

cmake --preset native -B "$build" -DNOMVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target infobase-query-bench -j2 >/dev/null
bench="$build/bench/infobase/infobase-query-bench"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in 10000 100000; do
    groups=$((n / 100))
    python3 "$root/bench/infobase/generate.py" "$n" "$groups" "$n" $((n / 5)) "$work/ib.json"
    "$bench" "$work/ib.json" "$work/ib.sqlite" 5
done
