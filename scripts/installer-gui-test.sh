#!/usr/bin/env bash
# Runs the installer's window tests under wine64 with a headless X server of
# their own and a Wine prefix of their own, then takes a screenshot of the
# window at start into the output folder.
# Usage: installer-gui-test.sh <wine prefix> <output folder> <driver.exe>
#        <installer.exe to photograph> <driver arguments...>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${1:-}" != --inside-x ]; then
    exec bash "$here/with-xvfb.sh" bash "${BASH_SOURCE[0]}" --inside-x "$@"
fi
shift
prefix="$(realpath -m "$1")" output="$(realpath -m "$2")" driver="$3" photographed="$4"
shift 4

export NOMVEX_WINEPREFIX="$prefix"
wine=("$here/wine-run.sh")
rm -rf "$output"
mkdir -p "$output"

stop_wine() { WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

# The window's font, "MS Sans Serif", and Wine's dialog font come from
# Debian's fonts-wine; Wine finds them in the prefix's font folder.
"${wine[@]}" cmd /c exit >/dev/null 2>&1 || true
if [ -d /usr/share/wine/fonts ]; then
    cp -n /usr/share/wine/fonts/sserif*.fon /usr/share/wine/fonts/tahoma*.ttf \
        "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
fi

set +e
"${wine[@]}" "$driver" "$@" "--work=$output/work"
status=$?
set -e
stop_wine

# The window as it first shows.
"${wine[@]}" "$photographed" >/dev/null 2>&1 &
installer_pid=$!
if "${wine[@]}" "$driver" --wait-for-window; then
    import -window root "$output/installer-window.png"
    echo "screenshot: $output/installer-window.png"
    "${wine[@]}" "$driver" --close-window || true
else
    echo "screenshot: the installer window did not show" >&2
    status=1
fi
wait "$installer_pid" || true
exit "$status"
