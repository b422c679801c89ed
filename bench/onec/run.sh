#!/usr/bin/env bash
# The processing's mailing benchmark: a personalised mailing to the customers
# of a generated infobase (10,000 and 100,000), sent in two phases (check,
# send) through the 8.3 processing (platform binding: ЗаписьXML,
# HTTPСоединение, ЧтениеXML) and through the 8.1 processing (the add-in's
# members) in the stand-in; and, on the same gateway simulator in the same
# run, the reference: the add-in-level mailing of the same documents, the two
# requests each processing posted (taken from the gateway's journal) built
# again element by element through the add-in's members and posted by Пост.
# Every exchange is checked: the session must show the success line, every
# reference answer must be code 1 for all the recipients. Each figure is the
# best of three runs; the gateway goes back to its accounts' state before
# each. Builds its own release tree without sanitizers.
# Usage: bench/onec/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/bench-onec}"
fixture="$root/addin/tests/e2e/gateway_fixture.py"

# Goals: each processing within this many times the reference, and its
# session's peak within this many KB per recipient above a session of a few.
ratio_goal=1.5
kb_goal=0.5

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
control="http://127.0.0.1:$(sed -n 's/^account=//p' "$work/gateway/ports.txt")/_control/reset"
ca="$work/gateway/ca.pem"
mkdir -p "$work/package"
cp "$addin" "$work/package/Nomvex.dll"

min() { printf '%s\n' "$@" | sort -g | head -1; }
field() { sed -n "s/^$1 //p" "$2"; }

# The accounts as in the file, no mailings kept from earlier runs, an empty journal.
fresh_gateway() {
    curl -sS --fail --data-binary "" -o /dev/null "$control"
    rm -f "$work/gateway/journal/"*
}

# N customers, 100 a group (at least the 3 levels of groups).
make_infobase() {
    local n="$1" groups
    groups=$(($1 / 100 < 3 ? 3 : $1 / 100))
    python3 "$root/bench/infobase/generate.py" "$n" "$groups" 0 0 "$work/ib-$n.json"
    "$run" infobase create "$work/ib-$n.json" "$work/ib-$n.sqlite" >/dev/null
}

# One session, checked by the success line the person saw; its "seconds
# peak_kb" in $work/time.txt.
session() {
    local build_name="$1" n="$2"
    python3 "$root/bench/onec/make_session.py" "$build_name" "$work/ib-$n.sqlite" \
        "127.0.0.1:$port" "$ca" "$work/package" "$work/session.json"
    fresh_gateway
    SSL_CERT_FILE="$ca" /usr/bin/time -f '%e %M' -o "$work/time.txt" \
        "$run" session "$work/session.json" >"$work/transcript.json"
    grep -q 'СМС успешно отправлены' "$work/transcript.json" || {
        echo "the $build_name mailing of $n did not succeed:" >&2
        tail -c 2000 "$work/transcript.json" >&2; exit 1; }
}

# The two requests the last session posted, as element lists in $work/$1-*.txt;
# prints their body sizes added up.
capture() {
    local name="$1" sizes
    rm -f "$work/$name-"*.txt
    sizes="$(python3 "$root/bench/onec/request_elements.py" "$work/gateway/journal" "$work/$name-")"
    [ "$(echo "$sizes" | wc -l)" = 2 ] || {
        echo "the $name session posted $(echo "$sizes" | wc -l) send requests, not 2" >&2; exit 1; }
    echo "$sizes" | paste -sd+ | bc
}

# The reference for one build's captured requests, checked answer by answer;
# its "seconds document_bytes" in $work/ref-figures.txt.
reference() {
    local name="$1" recipients="$2"
    fresh_gateway
    SSL_CERT_FILE="$ca" "$mailing" --replay "https://127.0.0.1:$port/send.xml" \
        "$work/$name-1.txt" "$work/$name-2.txt" >"$work/ref.txt" || {
        echo "the reference of the $name mailing failed" >&2; exit 1; }
    if [ "$(grep -c "^request .* answer code=1 allRecivers=$recipients " "$work/ref.txt")" != 2 ]; then
        echo "the reference of the $name mailing was not answered for $recipients recipients:" >&2
        cat "$work/ref.txt" >&2; exit 1
    fi
    echo "$(field total_s "$work/ref.txt")" \
        "$(sed -n 's/.* document_bytes \([0-9]*\) .*/\1/p' "$work/ref.txt" | paste -sd+ | bc)" \
        >"$work/ref-figures.txt"
}

row() { # build sent_bytes ref_bytes ref_s session_s peak_kb base_peak_kb
    local name="$1" sent="$2" ref_bytes="$3" ref="$4" s="$5" m="$6" base="$7"
    printf '%-10s %5s %11s %11s %9.3f %11.3f %6.2fx %4sx %9.1f %10.2f %5s\n' "$n" "$name" \
        "$sent" "$ref_bytes" "$ref" "$s" "$(echo "$s / $ref" | bc -l)" "$ratio_goal" \
        "$(echo "$m / 1024" | bc -l)" \
        "$(echo "($m - $base) / ($recipients - $base_recipients)" | bc -l)" "$kb_goal"
}

# The sessions' start: the same sessions on a few customers.
make_infobase 100
session 8.3 100; read -r _ base83 <"$work/time.txt"
session 8.1 100; read -r _ base81 <"$work/time.txt"
base_recipients=$((100 - 2))

printf '%-10s %5s %11s %11s %9s %11s %7s %5s %9s %10s %5s\n' recipients build sent_bytes \
    ref_bytes ref_s processing_s ratio goal peak_MB KB/recip goal
for n in 10000 100000; do
    make_infobase "$n"
    # The customers without a phone are not recipients.
    recipients=$((n - (n + 49) / 50))
    s83=() m83=() s81=() m81=() r83=() r81=()
    for i in 1 2 3; do
        session 8.3 "$n"; read -r t m <"$work/time.txt"; s83+=("$t"); m83+=("$m")
        if [ "$i" = 1 ]; then sent83="$(capture pb83)"; fi
        session 8.1 "$n"; read -r t m <"$work/time.txt"; s81+=("$t"); m81+=("$m")
        if [ "$i" = 1 ]; then sent81="$(capture addin81)"; fi
        reference pb83 "$recipients"; read -r t ref83_bytes <"$work/ref-figures.txt"; r83+=("$t")
        reference addin81 "$recipients"; read -r t ref81_bytes <"$work/ref-figures.txt"; r81+=("$t")
    done
    row 8.3 "$sent83" "$ref83_bytes" "$(min "${r83[@]}")" "$(min "${s83[@]}")" "$(min "${m83[@]}")" "$base83"
    row 8.1 "$sent81" "$ref81_bytes" "$(min "${r81[@]}")" "$(min "${s81[@]}")" "$(min "${m81[@]}")" "$base81"
done
echo "sent_bytes: the two requests (check, send) the processing posted; ref_bytes: the same"
echo "elements built through the add-in's members (its XML declaration added)."
echo "ref_s: the reference (both requests built and posted, answers read); processing_s: the"
echo "whole stand-in session (open, query, both phases) through that build's processing."
echo "peak_MB: the session's peak RSS; KB/recip: its growth per recipient over the same"
echo "session on 100 customers ($base_recipients recipients)."
