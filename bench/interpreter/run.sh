#!/usr/bin/env bash
# The interpreter against Lua 5.4 on two workloads, each written in both
# languages with the same work and the same printed lines: the string-heavy
# send workload (send_workload.*) and a general one (general_workload.*:
# arithmetic with %, recursion, calls with a parameter by reference, a map of
# 200,000 numeric keys, an array walked both ways, a text of formatted
# pieces). The outputs are compared before anything is timed; then each
# workload runs in pairs (interpreter, Lua) and the median of the pairs'
# ratios is printed beside the goal.
# Usage: bench/interpreter/run.sh [path/to/bsl-run]
# Without an argument it builds its own release tree without sanitizers
# (build/bench-interpreter).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
pairs=5
general_goal=2 # the general workload within this many times Lua

if [ $# -ge 1 ]; then
    runner="$1"
else
    build="$root/build/bench-interpreter"
    cmake --preset native -B "$build" -DNOMVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target bsl-run -j2 >/dev/null
    runner="$build/host/bsl-run"
fi
[ -x "$runner" ] || { echo "no bsl-run at $runner" >&2; exit 1; }
command -v lua5.4 >/dev/null || { echo "lua5.4 is not installed" >&2; exit 1; }

seconds() { # command... -> elapsed seconds of one run, its output dropped
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

# The two must agree before their times mean anything. The send workload
# prints numbers as Сообщить does (digits grouped): the groups' spaces are
# dropped there; the general workload formats its numbers itself.
check() {
    local name="$1" normalise="$2" bsl_out lua_out
    bsl_out="$("$runner" "$here/$name.bsl")"
    lua_out="$(lua5.4 "$here/$name.lua")"
    if [ "$normalise" = yes ]; then bsl_out="$(echo "$bsl_out" | tr -d ' \302\240')"; fi
    if [ "$bsl_out" != "$lua_out" ]; then
        echo "$name: results differ:"; diff <(echo "$bsl_out") <(echo "$lua_out"); exit 1
    fi
}

printf '%-18s %9s %9s %8s %6s\n' workload bsl_s lua_s ratio goal
measure() {
    local name="$1" goal="$2" bsl=() lua=() ratios=() b l
    for _ in $(seq "$pairs"); do
        b="$(seconds "$runner" "$here/$name.bsl")"
        l="$(seconds lua5.4 "$here/$name.lua")"
        bsl+=("$b") lua+=("$l") ratios+=("$(echo "$b / $l" | bc -l)")
    done
    printf '%-18s %9.3f %9.3f %7.2fx %6s\n' "$name" "$(median "${bsl[@]}")" \
        "$(median "${lua[@]}")" "$(median "${ratios[@]}")" "$goal"
}

check send_workload yes
check general_workload no
measure send_workload "-"
measure general_workload "${general_goal}x"
echo "bsl_s, lua_s: median of $pairs runs of each; ratio: the median of the $pairs paired runs'"
echo "ratios. The send workload has no goal against Lua: it is watched for slowing down."
