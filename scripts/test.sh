#!/usr/bin/env bash
# Runs every test: the native suites (under AddressSanitizer and UBSan), the
# inspection of the shipping win32 package, then the win64 suites under wine64.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

jobs="$(nproc)"
for preset in native win32 win64; do
    echo "=== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "=== $preset: test"
    ctest --preset "$preset" -j "$jobs" --timeout 600
done
