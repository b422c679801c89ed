#!/usr/bin/env bash
# The mailing benchmark: 10,000 and 100,000 recipients built through the
# add-in's members as 1C calls them, posted over HTTPS to the gateway
# simulator (started here on free loopback ports), the answer read back; and
# the floor, curl posting the same serialised document to the same gateway.
# Each figure is the median of three runs, printed beside its goal. Builds its
# own release tree without sanitizers. Usage: bench/mailing/run.sh [BUILD_DIR]
#
# Memory: the whole process's peak holds a part that no document changes (the
# program and its libraries, OpenSSL loaded and started, one TLS exchange),
# measured here as the peak of the same mailing to one recipient. The goal is
# on what a document adds to it: (peak - fixed) against the document's size.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/bench-mailing}"
fixture="$root/addin/tests/e2e/gateway_fixture.py"

# Goals: Пост within this many times curl; the peak above the fixed part
# within this many times the request document (allocation slack weighs more
# at 10,000).
post_goal=1.0
declare -A peak_goal=([10000]=10 [100000]=3)

cmake --preset native -B "$build" -DNOMVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target nomvex-mailing-bench nomvex-gateway -j2 >/dev/null
bench="$build/bench/mailing/nomvex-mailing-bench"

work="$(mktemp -d)"
trap 'python3 "$fixture" stop "$work/gateway"; rm -rf "$work"' EXIT
python3 "$fixture" start "$work/gateway" "$build/gateway/nomvex-gateway"
port="$(sed -n 's/^transport=//p' "$work/gateway/ports.txt")"
url="https://127.0.0.1:$port/send.xml"
ca="$work/gateway/ca.pem"

median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
field() { sed -n "s/^$1 //p" "$2"; }

# One run of the add-in's mailing to n recipients; its answer checked.
mailing() {
    local n="$1"
    # The gateway keeps nothing between runs that would slow it down.
    rm -f "$work/gateway/journal/"*
    SSL_CERT_FILE="$ca" /usr/bin/time -f '%e %M' -o "$work/time.txt" \
        "$bench" "$url" "$n" "$work/document.xml" >"$work/out.txt"
    grep -q "^answer code=1 allRecivers=$n " "$work/out.txt" || {
        echo "unexpected answer:"; cat "$work/out.txt"; exit 1; }
}

fixeds=()
for _ in 1 2 3; do
    mailing 1
    fixeds+=("$(cut -d' ' -f2 "$work/time.txt")")
done
fixed="$(median "${fixeds[@]}")"

echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %12s %9s %9s %9s %8s %5s %11s %9s %9s %9s %9s %9s %5s %6s\n' recipients doc_bytes \
    build_s post_s curl_s post/curl goal request/doc peak_MB fixed_MB curl_MB peak/doc added/doc \
    goal meets
for n in 10000 100000; do
    posts=() peaks=() curls=() curl_peaks=() builds=() requests=()
    for _ in 1 2 3; do
        mailing "$n"
        builds+=("$(field build_s "$work/out.txt")")
        posts+=("$(field post_parse_s "$work/out.txt")")
        peaks+=("$(cut -d' ' -f2 "$work/time.txt")")
        requests+=("$(($(field built_rss_kb "$work/out.txt") - $(field unbuilt_rss_kb "$work/out.txt")))")
        rm -f "$work/gateway/journal/"*
        /usr/bin/time -f '%e %M' -o "$work/curl-time.txt" \
            curl -sS --fail --cacert "$ca" -H 'Content-Type: text/xml' \
            --data-binary "@$work/document.xml" -o "$work/curl-answer.xml" "$url"
        grep -q "<allRecivers>$n</allRecivers>" "$work/curl-answer.xml"
        curls+=("$(cut -d' ' -f1 "$work/curl-time.txt")")
        curl_peaks+=("$(cut -d' ' -f2 "$work/curl-time.txt")")
    done
    doc="$(field document_bytes "$work/out.txt")"
    post="$(median "${posts[@]}")" curl="$(median "${curls[@]}")" peak="$(median "${peaks[@]}")"
    ratio="$(echo "$post / $curl" | bc -l)"
    per_doc="$(echo "$peak * 1024 / $doc" | bc -l)"
    added="$(echo "($peak - $fixed) * 1024 / $doc" | bc -l)"
    meets=yes
    if [ "$(echo "$ratio > $post_goal || $added > ${peak_goal[$n]}" | bc -l)" = 1 ]; then meets=no; fi
    printf '%-10s %12s %9.3f %9.3f %9.3f %8.2fx %4.1fx %10.2fx %9.1f %9.1f %9.1f %8.2fx %8.2fx %4sx %6s\n' \
        "$n" "$doc" "$(median "${builds[@]}")" "$post" "$curl" "$ratio" "$post_goal" \
        "$(echo "$(median "${requests[@]}") * 1024 / $doc" | bc -l)" "$(echo "$peak / 1024" | bc -l)" \
        "$(echo "$fixed / 1024" | bc -l)" "$(echo "$(median "${curl_peaks[@]}") / 1024" | bc -l)" \
        "$per_doc" "$added" "${peak_goal[$n]}" "$meets"
done
echo "post_s: Пост (TLS, POST, answer parsed and read) in the add-in;"
echo "curl_s: the whole curl process posting the same document."
echo "request/doc: what building the request added to the peak RSS, against doc_bytes;"
echo "peak_MB, curl_MB: whole-process peak RSS;"
echo "fixed_MB: peak_MB of the same mailing to one recipient, what no document changes."
echo "peak/doc: peak_MB against doc_bytes; added/doc: peak_MB - fixed_MB against doc_bytes."
echo "meets: post/curl and added/doc within their goals."
