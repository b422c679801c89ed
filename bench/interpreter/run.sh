#!/usr/bin/env bash
# Times the send workload in the interpreter and in Lua 5.4 and prints the
# ratio. Usage: bench/interpreter/run.sh [path/to/bsl-run]
# Build bsl-run without sanitizers for a fair figure, e.g.
#   cmake -S . -B build/bench-host -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/bench-host --target bsl-run
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runner="${1:-$here/../../build/bench-host/host/bsl-run}"
[ -x "$runner" ] || { echo "no bsl-run at $runner" >&2; exit 1; }

seconds() { # command... -> elapsed seconds of the fastest of three runs
    local best=""
    for _ in 1 2 3; do
        local start end t
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

bsl_out="$("$runner" "$here/send_workload.bsl")"
lua_out="$(lua5.4 "$here/send_workload.lua")"
# the two must agree before their times mean anything (BSL groups digits)
if [ "$(echo "$bsl_out" | tr -d ' \302\240')" != "$lua_out" ]; then
    echo "results differ:"; echo "$bsl_out"; echo "$lua_out"; exit 1
fi
bsl=$(seconds "$runner" "$here/send_workload.bsl")
lua=$(seconds lua5.4 "$here/send_workload.lua")
printf 'bsl-run: %.3f s\nlua5.4:  %.3f s\nratio:   %.2fx\n' "$bsl" "$lua" "$(echo "$bsl / $lua" | bc -l)"
