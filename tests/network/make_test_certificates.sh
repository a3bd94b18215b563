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

authority() {  # NAME COMMON-NAME
  openssl req -x509 -new $(ec) -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    2>/dev/null
}

server() {  # NAME HOST AUTHORITY
  printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature \
    extendedKeyUsage=serverAuth "subjectAltName=DNS:$2" >"$1.ext"
  openssl req -new $(ec) -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -out "$1.pem" \
    -days 2 -extfile "$1.ext" 2>/dev/null
}

authority ca "Tessaroll Test CA"
authority stranger "Unknown Test CA"
server localhost localhost ca
server other other.example ca
server untrusted localhost stranger
