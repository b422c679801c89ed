#!/usr/bin/env bash
# Cross-builds OpenSSL's two DLLs for Windows from Debian's source package,
# named libeay32.dll (crypto) and ssleay32.dll (TLS, importing libeay32.dll by
# that name), as the payload ships them. Debian has no mingw build of OpenSSL.
#
# Variants:
#   other  the build for every supported Windows but Server 2003
#   2003   built against the Windows Server 2003 API (_WIN32_WINNT=0x0502),
#          so it imports nothing that system lacks (i686 only)
#
# Where the DLLs look for a configuration, engines and modules: OpenSSL
# compiles in OPENSSLDIR, ENGINESDIR and MODULESDIR. A path without a drive
# (OpenSSL's default /usr/local/ssl) means that folder on the current drive,
# which any user may create on Windows, and a configuration there can load
# any DLL into the process. So the prefix is a folder under Program Files
# (administrators only), and no-autoload-config keeps OpenSSL from reading
# openssl.cnf unless a program asks for it (the add-in never does).
#
# The result is cached outside the checkout, keyed by source version and by
# a digest of the build options (a change of options builds afresh):
#   ${NOMVEX_CACHE:-~/.cache/nomvex}/openssl/<version>-<options digest>/<arch>-<variant>/
#     libeay32.dll ssleay32.dll       the pair
#     lib/libcrypto.dll.a lib/libssl.dll.a   import libraries for linking
#     include/openssl/*.h
#     .complete                        written last
# and a stable link openssl/<arch>-<variant> points at the newest build.
# Usage: build-openssl-mingw.sh i686|x86_64 other|2003
set -euo pipefail

arch="${1:?usage: $0 i686|x86_64 other|2003}"
variant="${2:?usage: $0 i686|x86_64 other|2003}"
case "$arch-$variant" in
    i686-other | i686-2003) target=mingw-nomvex ;;
    x86_64-other) target=mingw64-nomvex ;;
    *) echo "build-openssl-mingw: unsupported build $arch-$variant" >&2; exit 2 ;;
esac
triplet="$arch-w64-mingw32"
cache="${NOMVEX_CACHE:-$HOME/.cache/nomvex}"
jobs="${NOMVEX_JOBS:-2}"

# no-legacy: the legacy algorithms (a loadable module in OpenSSL 3) serve no
# TLS 1.2 connection.
options=(shared no-tests no-legacy no-autoload-config
    "--prefix=C:/Program Files/Common Files/Nomvex/OpenSSL" --openssldir=ssl)
# Left out because the add-in's client never uses them (docs/openssl.md): it
# speaks TLS 1.2 over memory BIOs with OpenSSL's default cipher list (ECDHE
# and DHE with RSA or ECDSA, AES-GCM, ChaCha20-Poly1305, AES-CBC; RSA key
# exchange), checks the chain against the roots it adds and the host name,
# and sends SNI. None of the algorithms below is in that list or in its
# groups and signature algorithms; none of the features is asked for.
options+=(no-engine no-comp no-srp no-psk no-ssl3 no-dtls no-srtp no-nextprotoneg
    no-ocsp no-ct no-cms no-cmp no-ts
    no-aria no-bf no-camellia no-cast no-des no-idea no-rc2 no-rc4 no-seed
    no-md4 no-mdc2 no-rmd160 no-whirlpool no-blake2 no-siphash no-ocb no-scrypt
    no-sm2 no-sm3 no-sm4 no-gost no-ec2m)
# Server 2003 lacks the Vista API (SRW locks, InitOnce, BCrypt, ...);
# OpenSSL falls back to the older calls when built for 0x0502.
[ "$variant" = 2003 ] && options+=(-D_WIN32_WINNT=0x0502)
options_digest="$(printf '%s\n' "${options[@]}" | sha256sum | cut -c1-8)"

# One build at a time on a shared machine: a second caller waits, then finds
# the finished build below.
mkdir -p "$cache/openssl"
exec 9>"$cache/openssl/.lock"
flock 9

# Newest source version apt knows that can actually be fetched: a security
# update may be listed before its source files reach the mirror.
mapfile -t versions < <(apt-cache showsrc openssl | sed -n 's/^Version: //p' | sort -Vru)
[ ${#versions[@]} -gt 0 ] || { echo "build-openssl-mingw: no openssl source package known to apt (deb-src missing?)" >&2; exit 1; }

# A finished build of any listed version is good enough, newest first, so a
# second run needs no network.
for version in "${versions[@]}"; do
    safe_version="${version//[:~+]/_}"
    prefix="$cache/openssl/$safe_version-$options_digest/$arch-$variant"
    if [ -f "$prefix/.complete" ]; then
        ln -sfn "$prefix" "$cache/openssl/$arch-$variant"
        exit 0
    fi
done

fetched=""
for version in "${versions[@]}"; do
    safe_version="${version//[:~+]/_}"
    work="$cache/src/openssl-$safe_version"
    if [ -d "$work/src" ]; then
        fetched="$version"
        break
    fi
    rm -rf "$work" && mkdir -p "$work"
    if (cd "$work" && apt-get source --download-only -q "openssl=$version" >/dev/null 2>&1 \
        && dpkg-source -x ./*.dsc src >/dev/null); then
        fetched="$version"
        break
    fi
    echo "build-openssl-mingw: openssl $version source not fetchable, trying an older one" >&2
    rm -rf "$work"
done
[ -n "$fetched" ] || { echo "build-openssl-mingw: no openssl source package could be fetched" >&2; exit 1; }
version="$fetched"
safe_version="${version//[:~+]/_}"
work="$cache/src/openssl-$safe_version"
prefix="$cache/openssl/$safe_version-$options_digest/$arch-$variant"

# Debian's pic.patch makes the 32-bit assembler reach its tables through the
# ELF global offset table, which PE has not; the mingw build takes upstream's
# form of those files back.
if [ ! -f "$work/src/.nomvex-pic-reverted" ]; then
    patch -R -p1 -s -d "$work/src" <"$work/src/debian/patches/pic.patch"
    touch "$work/src/.nomvex-pic-reverted"
fi

# The DLL names come from the platform module's sharedname; a derived module
# renames them so that the linker writes the new names into the import
# libraries too (ssleay32.dll then imports libeay32.dll, not libcrypto-3).
cat >"$work/src/Configurations/platform/NomvexMingw.pm" <<'PERL'
package platform::NomvexMingw;

use strict;
use warnings;

use vars qw(@ISA);

require platform::mingw;
@ISA = qw(platform::mingw);

my %dll_names = (libcrypto => 'libeay32', libssl => 'ssleay32');

sub sharedname {
    my $name = platform::BASE->sharedname($_[1]);
    return undef unless defined $name;
    return $dll_names{$name} // $_[0]->SUPER::sharedname($_[1]);
}

1;
PERL
cat >"$work/nomvex-targets.conf" <<'PERL'
my %targets = (
    "mingw-nomvex" => {
        inherit_from  => [ "mingw" ],
        perl_platform => "NomvexMingw",
    },
    "mingw64-nomvex" => {
        inherit_from  => [ "mingw64" ],
        perl_platform => "NomvexMingw",
    },
);
PERL

build="$work/build-$arch-$variant"
rm -rf "$build" "$prefix"
mkdir -p "$build"
(
    cd "$build"
    "$work/src/Configure" "$target" --config="$work/nomvex-targets.conf" \
        --cross-compile-prefix="$triplet-" CC=gcc-posix "${options[@]}" >configure.log
    make -j"$jobs" build_libs >make.log 2>&1
) || { echo "build-openssl-mingw: build failed, see $build/*.log" >&2; exit 1; }

mkdir -p "$prefix/lib" "$prefix/include"
cp "$build/libeay32.dll" "$build/ssleay32.dll" "$prefix/"
cp "$build/libcrypto.dll.a" "$build/libssl.dll.a" "$prefix/lib/"
cp -r "$work/src/include/openssl" "$prefix/include/"
cp "$build"/include/openssl/*.h "$prefix/include/openssl/"
"$triplet-strip" --strip-unneeded "$prefix/libeay32.dll" "$prefix/ssleay32.dll"
echo "$version" >"$prefix/VERSION"
touch "$prefix/.complete"
ln -sfn "$prefix" "$cache/openssl/$arch-$variant"
rm -rf "$build"
echo "openssl $version for $arch ($variant): $prefix"
