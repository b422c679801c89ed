#!/usr/bin/env bash
# Makes the certificates the TLS tests need, into a given folder:
#   ca.pem ca.key              test CA (tests trust it)
#   server.pem server.key      server certificate for 127.0.0.1 and localhost,
#                              signed by the test CA (server.pem holds the chain)
#   wrong-host.pem/.key        signed by the test CA for another name only
#   other-ca.pem other-ca.key  a second CA that no test trusts
#   untrusted.pem/.key         for 127.0.0.1 and localhost, signed by other-ca
# Keys are unencrypted: they protect nothing but loopback tests.
# Usage: make-test-ca.sh FOLDER
set -euo pipefail

out="${1:?usage: $0 FOLDER}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# Made aside and moved in at the end, so an interrupted run leaves no half set.
work="$(mktemp -d "$out/.make-test-ca.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
days=3650

make_ca() { # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" \
        -subj "$2" -keyout "$1.key" -out "$1.pem" \
        -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

make_leaf() { # name subject subjectAltName ca
    openssl req -newkey rsa:2048 -nodes -sha256 -subj "$2" \
        -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial \
        -days "$days" -sha256 -extfile "$1.ext" -out "$1.leaf.pem" 2>/dev/null
    cat "$1.leaf.pem" "$4.pem" >"$1.pem"
    rm -f "$1.csr" "$1.ext" "$1.leaf.pem"
}

make_ca ca "/CN=Nomvex Test CA"
make_ca other-ca "/CN=Nomvex Untrusted Test CA"
make_leaf server "/CN=127.0.0.1" "IP:127.0.0.1,DNS:localhost" ca
make_leaf wrong-host "/CN=wrong-host.invalid" "DNS:wrong-host.invalid" ca
make_leaf untrusted "/CN=127.0.0.1" "IP:127.0.0.1,DNS:localhost" other-ca
rm -f ./*.srl
mv -f ca.* other-ca.* wrong-host.* untrusted.* server.key "$out/"
mv -f server.pem "$out/"
echo "test certificates in $out"
