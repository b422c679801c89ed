#!/usr/bin/env bash
# Builds the Windows packages (dist/win32, dist/win64) and runs the main job:
# one mailing through the win64 add-in under wine64. The gateway simulator is
# started on free loopback ports, the demonstration reaches dist/win64's
# Nomvex.dll through real COM, checks and sends a mailing over HTTPS (the
# simulator's test CA trusted in wine's ROOT store for the run only), prints
# what the 1C user sees, and the simulator is stopped again. Then the
# processing itself in the stand-in (scripts/run-onec-demo.sh): the 8.3 build
# and the 8.1 build send a mailing and show the balance and a delivery report.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
done
echo "=== packages"
ls -l dist/win32 dist/win64
for library in Nomvex.dll libeay32.dll ssleay32.dll; do
    [ -f "dist/win64/$library" ] || { echo "dist/win64/$library is missing" >&2; exit 1; }
done

echo "=== main job (a mailing through the win64 add-in under wine64)"
work="$(mktemp -d)"
gateway_pid=""
stop_gateway() {
    if [ -n "$gateway_pid" ]; then
        kill "$gateway_pid" 2>/dev/null || true
        wait "$gateway_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_gateway EXIT

# The simulator in the background on free ports; its own lines say where.
NOMVEX_CACHE="$work" bash scripts/run-gateway.sh --transport-port 0 --account-port 0 \
    >"$work/gateway.log" 2>&1 &
gateway_pid=$!
for _ in $(seq 1 6000); do
    grep -qx ready "$work/gateway.log" && break
    kill -0 "$gateway_pid" 2>/dev/null || { cat "$work/gateway.log" >&2; exit 1; }
    sleep 0.1
done
grep -qx ready "$work/gateway.log" || { echo "gateway not ready" >&2; exit 1; }
cat "$work/gateway.log"
transport="$(sed -n 's|^transport \(https://[^/]*\)/$|\1|p' "$work/gateway.log")"
openssl x509 -in "$work/gateway-tls/ca.pem" -outform DER -out "$work/ca.der"

windows_path() { printf 'Z:%s' "$(realpath "$1")" | tr / '\\'; }
scripts/wine-run.sh build/win64/addin/nomvex-demo.exe \
    "$(windows_path dist/win64/Nomvex.dll)" "$transport" "$(windows_path "$work/ca.der")"

# Then the 1C side: the 8.3 processing and the 8.1 build with its add-in, in
# the stand-in against a simulator of their own (scripts/run-onec-demo.sh).
bash scripts/run-onec-demo.sh
