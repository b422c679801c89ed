#!/usr/bin/env bash
# Runs a command with its own headless X server: picks a free display
# number, starts Xvfb on it (no TCP), exports DISPLAY, runs the command and
# stops the server again, whatever the command's outcome.
# Usage: with-xvfb.sh <command> [args...]
set -euo pipefail

display=""
for n in $(seq 90 250); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
        display="$n"
        break
    fi
done
[ -n "$display" ] || { echo "with-xvfb: no free display number" >&2; exit 1; }

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${display}" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "with-xvfb: Xvfb :$display did not start" >&2; exit 1; }
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X${display}" ] || { echo "with-xvfb: Xvfb :$display did not come up" >&2; exit 1; }

export DISPLAY=":$display"
set +e
"$@"
status=$?
set -e
exit "$status"
