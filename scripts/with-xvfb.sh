#!/usr/bin/env bash
# Runs a command with its own headless X server: starts Xvfb (no TCP) on the
# first display number that is free, exports DISPLAY, runs the command and
# stops the server again, whatever the command's outcome.
# Usage: with-xvfb.sh <command> [args...]
set -euo pipefail

xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

display=""
for n in $(seq 90 250); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X${n}" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    # Another run may have taken the same number a moment earlier: then this
    # server has exited, and the next number is tried.
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X${n}" ]; then
        display="$n"
        break
    fi
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
[ -n "$display" ] || { echo "with-xvfb: could not start Xvfb on any display" >&2; exit 1; }

export DISPLAY=":$display"
set +e
"$@"
status=$?
set -e
exit "$status"
