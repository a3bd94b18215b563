#!/bin/sh
# Makes the certificates of the HTTPS tests into FOLDER, as test_certificates.cpp does with the
# openssl command: a test authority "ca", a stranger authority, and server certificates
# "localhost" and "other" (other.example) signed by "ca" and "untrusted" (localhost) signed by
# the stranger. The Windows build runs its tests under Wine, where a Windows program cannot
# wait for a Linux program, so ctest makes them beforehand and the tests read them.
#
# Usage: make_test_certificates.sh FOLDER
set -eu
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"

ec() { printf '%s\n' -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes; }

# Whether both numbers of the certificate's ECDSA signature fill their 32 bytes. Wine's crypt32
# takes a signature whose r or s is shorter (a leading zero byte left out, about one signature in
# 128) for a false one, and Schannel then refuses the whole chain; so such a certificate is made
# again with a fresh signature.
full_signature() {  # CERTIFICATE
  signature=$(openssl asn1parse -in "$1" | sed -n 's/^ *\([0-9]*\):.*BIT STRING.*/\1/p' | tail -n 1)
  ! openssl asn1parse -in "$1" -strparse "$signature" |
    sed -n 's/.* l= *\([0-9]*\) prim: INTEGER.*/\1/p' | grep -qvx '3[23]'
}

# Runs the command that makes CERTIFICATE until its signature is full (a few tries at most).
until_full() {  # CERTIFICATE COMMAND...
  certificate=$1
  shift
  for _ in 1 2 3 4 5 6 7 8; do
    "$@"
    full_signature "$certificate" && return 0
  done
  echo "no full-length signature for $certificate in 8 tries" >&2
  return 1
}

authority() {  # NAME COMMON-NAME
  until_full "$1.pem" openssl req -x509 -new $(ec) -keyout "$1.key" -out "$1.pem" -days 2 \
    -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

server() {  # NAME HOST AUTHORITY
  printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature \
    extendedKeyUsage=serverAuth "subjectAltName=DNS:$2" >"$1.ext"
  openssl req -new $(ec) -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
  until_full "$1.pem" openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" \
    -CAcreateserial -out "$1.pem" -days 2 -extfile "$1.ext" 2>/dev/null
}

authority ca "Tessaroll Test CA"
authority stranger "Unknown Test CA"
server localhost localhost ca
server other other.example ca
server untrusted localhost stranger
