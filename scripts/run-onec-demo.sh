#!/usr/bin/env bash
# The processing's road in the stand-in: starts the gateway simulator on free
# loopback ports, opens the 8.3 processing (managed client, platform binding)
# on the demo infobase and runs onec/demo/mailing_83.json: the balance, a
# personalised mailing to a catalog group plus an extra number in two phases,
# the delivery report; then the same mailing through the 8.1 build with the
# native add-in beside the processing file (onec/demo/mailing_81.json). Each
# transcript is printed as the person saw it (onec/tools/show_transcript.py).
#
# The programs come from BSL_RUN, NOMVEX_GATEWAY and NOMVEX_ADDIN when set;
# otherwise they are built once as a release tree in build/demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [ -z "${BSL_RUN:-}" ] || [ -z "${NOMVEX_GATEWAY:-}" ] || [ -z "${NOMVEX_ADDIN:-}" ]; then
    cmake -S "$root" -B "$root/build/demo" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build/demo" --target bsl-run nomvex-gateway Nomvex -j "$(nproc)" >/dev/null
    BSL_RUN="$root/build/demo/host/bsl-run"
    NOMVEX_GATEWAY="$root/build/demo/gateway/nomvex-gateway"
    NOMVEX_ADDIN="$root/build/demo/addin/Nomvex.dll"
fi

work="$(mktemp -d)"
gateway_pid=""
finish() {
    if [ -n "$gateway_pid" ]; then
        kill "$gateway_pid" 2>/dev/null || true
        wait "$gateway_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

NOMVEX_CACHE="$work" NOMVEX_GATEWAY="$NOMVEX_GATEWAY" \
    bash scripts/run-gateway.sh --transport-port 0 --account-port 0 >"$work/gateway.log" 2>&1 &
gateway_pid=$!
for _ in $(seq 1 600); do
    grep -qx ready "$work/gateway.log" && break
    kill -0 "$gateway_pid" 2>/dev/null || { cat "$work/gateway.log" >&2; exit 1; }
    sleep 0.1
done
grep -qx ready "$work/gateway.log" || { echo "gateway not ready" >&2; exit 1; }
cat "$work/gateway.log"
transport="$(sed -n 's|^transport https://\([^/]*\)/$|\1|p' "$work/gateway.log")"
account="$(sed -n 's|^account http://\([^/]*\)/$|\1|p' "$work/gateway.log")"

run_demo() {
    local name="$1" title="$2"
    local package="$work/$name-package"
    mkdir -p "$package"
    # The installer puts Nomvex.dll beside Pelorin.epf; the add-in binding loads it from there.
    cp "$NOMVEX_ADDIN" "$package/Nomvex.dll"
    python3 onec/tools/demo_session.py "onec/demo/$name.json" "$work/$name.json" \
        --transport "$transport" --account "$account" \
        --ca "$work/gateway-tls/ca.pem" --package "$package"
    echo "=== $title"
    local status=0
    "$BSL_RUN" session "$work/$name.json" >"$work/$name.transcript" 2>"$work/$name.err" || status=$?
    python3 onec/tools/show_transcript.py "$work/$name.transcript"
    if [ "$status" -ne 0 ]; then
        echo "the session went off its script: $(cat "$work/$name.err")" >&2
        return 1
    fi
}

failed=0
run_demo mailing_83 "8.3, managed client, platform binding: onec/demo/mailing_83.json" || failed=1
run_demo mailing_81 "8.1, add-in binding: onec/demo/mailing_81.json" || failed=1
exit "$failed"
