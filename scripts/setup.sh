#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need, then
# cross-builds the Windows libraries that Debian has no mingw build of.
# Idempotent: a second run changes nothing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

packages=(
    # build
    cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
    mingw-w64-tools dpkg-dev
    # libraries
    libxml2-dev libssl-dev zlib1g-dev libgtest-dev libgmock-dev googletest
    libbenchmark-dev libgmp-dev libcpp-httplib-dev libsqlite3-dev nlohmann-json3-dev
    libcurl4-openssl-dev libgsf-1-dev
    # tests
    wine wine64 fonts-wine xvfb xauth imagemagick tinyproxy openssl curl lua5.4 python3 python3-olefile
    # wine's NTLM and Negotiate run winbind's ntlm_auth; a Russian UTF-8
    # locale makes wine pass non-ASCII passwords to it intact
    winbind locales
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# Source packages: one deb-src entry derived from the machine's own sources.
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ 2>/dev/null \
    && ! grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null; then
    src=""
    for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && grep -q '^Types:.*deb' "$f" && { src="$f"; break; }
    done
    if [ -n "$src" ]; then
        sed 's/^Types: deb$/Types: deb-src/' "$src" \
            | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/nomvex-deb-src.sources >/dev/null
        missing+=(--refresh-sources)
    elif [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
            | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/nomvex-deb-src.list >/dev/null
        missing+=(--refresh-sources)
    fi
fi

if [ ${#missing[@]} -gt 0 ]; then
    pkgs=()
    for p in "${missing[@]}"; do
        [ "$p" = --refresh-sources ] || pkgs+=("$p")
    done
    "${sudo_cmd[@]}" apt-get update -q
    if [ ${#pkgs[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${pkgs[@]}"
    fi
fi

if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    "${sudo_cmd[@]}" sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# Windows libraries cross-built from Debian's source packages (cached
# outside the checkout).
"$here/build-libxml2-mingw.sh" i686
"$here/build-libxml2-mingw.sh" x86_64
"$here/build-openssl-mingw.sh" i686 other
"$here/build-openssl-mingw.sh" i686 2003
"$here/build-openssl-mingw.sh" x86_64 other
