#!/usr/bin/env bash
# Builds the Windows packages (dist/win32, dist/win64) and runs the main job:
# the win64 add-in under wine64.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
done
echo "=== packages"
ls -l dist/win32 dist/win64
echo "=== main job (win64 add-in under wine64)"
scripts/wine-run.sh build/win64/addin/nomvex-demo.exe
