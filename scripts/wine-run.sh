#!/usr/bin/env bash
# Runs a Windows x86_64 program under wine64 in the project's test prefix.
# Used by CTest as the cross-compiling emulator of the win64 preset.
set -euo pipefail
export WINEPREFIX="${NOMVEX_WINEPREFIX:-${NOMVEX_CACHE:-$HOME/.cache/nomvex}/wine64}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts in a headless run.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The user default locale is Russian, like the 1C users' machines. Wine takes
# it from LANG even where the C library lacks that locale.
locale_env=(LANG="${NOMVEX_WINE_LANG:-ru_RU.UTF-8}" LC_ALL="${NOMVEX_WINE_LANG:-ru_RU.UTF-8}")
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    env "${locale_env[@]}" /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
fi
exec env "${locale_env[@]}" /usr/lib/wine/wine64 "$@"
