#!/usr/bin/env bash
# Cross-builds libxml2 as a static library for Windows from Debian's source
# package. Debian ships no mingw build of it. The result is cached outside the
# checkout, keyed by source version and architecture:
#   ${NOMVEX_CACHE:-~/.cache/nomvex}/deps/<arch>/libxml2-<version>/
# and a stable link deps/<arch>/libxml2 points at the newest build.
# Usage: build-libxml2-mingw.sh i686|x86_64
set -euo pipefail

arch="${1:?usage: $0 i686|x86_64}"
triplet="$arch-w64-mingw32"
cache="${NOMVEX_CACHE:-$HOME/.cache/nomvex}"
version="$(apt-cache showsrc libxml2 | sed -n 's/^Version: //p' | sort -V | tail -1)"
[ -n "$version" ] || { echo "build-libxml2-mingw: no libxml2 source package known to apt (deb-src missing?)" >&2; exit 1; }
safe_version="${version//[:~+]/_}"
# The suffix names the build recipe: change it when the options below change.
prefix="$cache/deps/$arch/libxml2-$safe_version-static2"
link="$cache/deps/$arch/libxml2"

if [ -f "$prefix/.complete" ]; then
    ln -sfn "$prefix" "$link"
    exit 0
fi

work="$cache/src/libxml2-$safe_version"
if [ ! -d "$work/src" ]; then
    rm -rf "$work" && mkdir -p "$work"
    (cd "$work" && apt-get source --download-only -q "libxml2=$version" >/dev/null \
        && dpkg-source -x ./*.dsc src >/dev/null)
fi

build="$work/build-$arch"
rm -rf "$build" "$prefix"
# LIBXML_STATIC keeps libxml2's functions out of the add-in's export table.
# iconv, ICU, zlib and lzma stay out: the add-in registers the encodings it
# needs beyond libxml2's built-in ones itself (ISO-8859-x stay built in).
# Only what the add-in calls is built: the parser into a tree (SAX2, push for
# the writer), the tree, serialisation and the streaming writer. The rest
# (reader, XPath, XPointer, XInclude, schemas, validation, HTML, ...) went
# into the DLL whole, since parser.c and encoding.c refer to it, and made up
# most of its code. Validation off leaves DTD parsing, internal entities and
# default attributes as they were: they do not depend on it.
cmake -S "$work/src" -B "$build" -G Ninja \
    -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER="$triplet-gcc-posix" \
    -DCMAKE_RC_COMPILER="$triplet-windres" \
    -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_FLAGS="-DLIBXML_STATIC" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
    -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
    -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_LEGACY=OFF \
    -DLIBXML2_WITH_C14N=OFF -DLIBXML2_WITH_DEBUG=OFF -DLIBXML2_WITH_DOCB=OFF \
    -DLIBXML2_WITH_HTML=OFF -DLIBXML2_WITH_PATTERN=OFF -DLIBXML2_WITH_READER=OFF \
    -DLIBXML2_WITH_REGEXPS=OFF -DLIBXML2_WITH_SAX1=OFF -DLIBXML2_WITH_SCHEMAS=OFF \
    -DLIBXML2_WITH_SCHEMATRON=OFF -DLIBXML2_WITH_VALID=OFF -DLIBXML2_WITH_XINCLUDE=OFF \
    -DLIBXML2_WITH_XPATH=OFF -DLIBXML2_WITH_XPTR=OFF >/dev/null
cmake --build "$build" >"$build.log" 2>&1 || { tail -30 "$build.log" >&2; exit 1; }
cmake --install "$build" >/dev/null
touch "$prefix/.complete"
ln -sfn "$prefix" "$link"
echo "libxml2 $version for $arch: $prefix"
