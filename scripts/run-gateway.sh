#!/usr/bin/env bash
# Starts the gateway simulator on 127.0.0.1 in the foreground: the transport
# endpoint over HTTPS on 7214, the account endpoint over HTTP on 7280 (extra
# arguments go to the gateway, e.g. --transport-port 0). It prints where it
# listens; Ctrl+C stops it.
# Its certificate comes from a test CA kept in
#   ${NOMVEX_CACHE:-~/.cache/nomvex}/gateway-tls/ca.pem
# which a client must trust. The gateway is built first when missing, as a
# release build without sanitizers in build/gateway (NOMVEX_GATEWAY names
# another binary).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tls="${NOMVEX_CACHE:-$HOME/.cache/nomvex}/gateway-tls"

[ -f "$tls/server.pem" ] || "$root/scripts/make-test-ca.sh" "$tls" >/dev/null

gateway="${NOMVEX_GATEWAY:-$root/build/gateway/gateway/nomvex-gateway}"
if [ ! -x "$gateway" ]; then
    cmake -S "$root" -B "$root/build/gateway" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build/gateway" --target nomvex-gateway -j2 >/dev/null
fi
echo "test CA $tls/ca.pem"
exec "$gateway" --tls-dir "$tls" "$@"
