#!/usr/bin/env bash
# Signing: with a code-signing certificate from a throwaway authority, the packing signs the
# program and every library with SHA-256 Authenticode that osslsigncode verifies against that
# authority; removing the signatures gives back the unsigned package's files byte for byte, so a
# signed zip can still be checked against its commit. The unsigned package carries no signature.
#
# Usage: package_signing.sh UNSIGNED_PACKAGE.zip PACK_COMMAND...
set -euo pipefail
unsigned=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey rsa:2048 -keyout signer.key -passout pass:geheim -out signer.csr \
  -subj "/CN=Velmora Software Test Signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile signer.ext -out signer.pem 2>/dev/null
printf 'geheim' >password

mkdir signed plain
TESSAROLL_SIGN_CERT=$PWD/signer.pem TESSAROLL_SIGN_KEY=$PWD/signer.key \
  TESSAROLL_SIGN_PASSWORD_FILE=$PWD/password "$@" "$PWD/signed/$(basename "$unsigned")" >/dev/null
(cd signed && unzip -q "$(basename "$unsigned")")
(cd plain && unzip -q "$unsigned")

count=0
while IFS= read -r file; do
  name=${file#plain/}
  if [[ "$name" == *.dll || "$name" == *.exe ]]; then
    count=$((count + 1))
    osslsigncode verify -CAfile ca.pem -in "$file" >/dev/null 2>&1 &&
      fail "$name is signed in the unsigned package"
    osslsigncode verify -CAfile ca.pem -in "signed/$name" >verify.log 2>&1 ||
      { fail "$name: the signature does not verify"; cat verify.log; continue; }
    grep -q "Message digest algorithm *: SHA256" verify.log || fail "$name is not signed with SHA-256"
    osslsigncode remove-signature -in "signed/$name" -out removed >/dev/null
    cmp -s removed "$file" || fail "$name without its signature differs from the unsigned file"
    rm -f removed
  else
    cmp -s "signed/$name" "$file" || fail "$name differs between the signed and the unsigned zip"
  fi
done < <(find plain -type f | LC_ALL=C sort)
[ "$count" -gt 0 ] || fail "the package holds no program or library"

[ "$status" -eq 0 ] && echo "signing: $count programs and libraries signed, verified against the test authority, the same bytes without their signatures"
exit "$status"
