#!/usr/bin/env bash
# The processing's mailing benchmark: a personalised mailing to 10,000 and
# 100,000 customers of a generated infobase, sent in two phases through the
# 8.3 processing (platform binding: ЗаписьXML, HTTPСоединение, ЧтениеXML) and
# through the 8.1 processing (the add-in's members) in the stand-in; and, on
# the same gateway simulator in the same run, the add-in-level mailing of
# bench/mailing (the request built through the members and posted by Пост),
# counted twice since a mailing is two posts. Each figure is the best of
# three runs. Builds its own release tree without sanitizers.
# Usage: bench/onec/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/bench-onec}"
fixture="$root/addin/tests/e2e/gateway_fixture.py"

cmake --preset native -B "$build" -DNOMVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bsl-run Nomvex nomvex-mailing-bench nomvex-gateway -j2 >/dev/null
run="$build/host/bsl-run"
addin="$(find "$build/addin" -maxdepth 1 -name Nomvex.dll -type f | head -1)"
mailing="$build/bench/mailing/nomvex-mailing-bench"

work="$(mktemp -d)"
trap 'python3 "$fixture" stop "$work/gateway"; rm -rf "$work"' EXIT
python3 "$fixture" start "$work/gateway" "$build/gateway/nomvex-gateway" \
    --data "$root/bench/onec/accounts.xml"
port="$(sed -n 's/^transport=//p' "$work/gateway/ports.txt")"
ca="$work/gateway/ca.pem"
mkdir -p "$work/package"
cp "$addin" "$work/package/Nomvex.dll"

min() { printf '%s\n' "$@" | sort -g | head -1; }
field() { sed -n "s/^$1 //p" "$2"; }

# One session: prints "seconds peak_kb" once the person saw the success line.
session() {
    local build_name="$1" n="$2"
    python3 "$root/bench/onec/make_session.py" "$build_name" "$work/ib-$n.sqlite" \
        "127.0.0.1:$port" "$ca" "$work/package" "$work/session.json"
    rm -f "$work/gateway/journal/"*
    SSL_CERT_FILE="$ca" /usr/bin/time -f '%e %M' -o "$work/time.txt" \
        "$run" session "$work/session.json" >"$work/transcript.json"
    grep -q 'СМС успешно отправлены' "$work/transcript.json" || {
        echo "the $build_name mailing of $n did not succeed:"; tail -c 2000 "$work/transcript.json"; exit 1; }
    cat "$work/time.txt"
}

printf '%-10s %11s %11s %11s %8s %8s %10s %10s\n' recipients addin_2x_s pb83_s addin81_s \
    83/ref 81/ref pb83_MB addin81_MB
for n in 10000 100000; do
    python3 "$root/bench/infobase/generate.py" "$n" $((n / 100)) 0 0 "$work/ib-$n.json"
    "$run" infobase create "$work/ib-$n.json" "$work/ib-$n.sqlite" >/dev/null
    # The customers without a phone are not recipients.
    recipients=$((n - (n + 49) / 50))
    refs=() s83=() m83=() s81=() m81=()
    for _ in 1 2 3; do
        rm -f "$work/gateway/journal/"*
        SSL_CERT_FILE="$ca" "$mailing" "https://127.0.0.1:$port/send.xml" "$recipients" \
            "$work/document.xml" >"$work/out.txt"
        refs+=("$(echo "2 * ($(field build_s "$work/out.txt") + $(field post_parse_s "$work/out.txt"))" | bc -l)")
        read -r t m < <(session 8.3 "$n"); s83+=("$t"); m83+=("$m")
        read -r t m < <(session 8.1 "$n"); s81+=("$t"); m81+=("$m")
    done
    ref="$(min "${refs[@]}")" a="$(min "${s83[@]}")" b="$(min "${s81[@]}")"
    printf '%-10s %11.3f %11.3f %11.3f %7.2fx %7.2fx %10.1f %10.1f\n' "$n" "$ref" "$a" "$b" \
        "$(echo "$a / $ref" | bc -l)" "$(echo "$b / $ref" | bc -l)" \
        "$(echo "$(min "${m83[@]}") / 1024" | bc -l)" "$(echo "$(min "${m81[@]}") / 1024" | bc -l)"
done
echo "addin_2x_s: the add-in-level mailing (request built through the members, Пост), twice;"
echo "pb83_s, addin81_s: the whole stand-in session (open, query, both phases) through the 8.3"
echo "and the 8.1 processing; MB: the session's peak RSS."
