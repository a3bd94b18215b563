#!/usr/bin/env bash
# The Windows release: the zip, its bill of materials and its sources archive, side by side.
#
# The zip holds the install rules' files, stripped, each program and library with a zero PE time
# stamp, padded to 8 bytes and with its PE checksum (the form that removing an Authenticode
# signature gives back), signed when a certificate is given, the licence texts and notices of
# every component and the program's own notice; plain permissions, the time of the last commit on
# every entry (SOURCE_DATE_EPOCH, where set, wins), no extra fields, entries in name order. Two
# packings of the same build give the same bytes, unless signed (a signature holds its time).
#
# Beside OUTPUT.zip: OUTPUT.cdx.json (CycloneDX 1.5, every file with its SHA-256) and
# tessaroll-VERSION-sources.tar (Debian's source packages as fetched, the Qt seed's recipe and
# the program's source at its commit). Prints the SHA-256 of each.
#
# Signing (osslsigncode, SHA-256 Authenticode) takes place when TESSAROLL_SIGN_CERT names a PEM
# certificate (with its chain) and TESSAROLL_SIGN_KEY its PEM private key; the key's password, if
# any, is read from the file TESSAROLL_SIGN_PASSWORD_FILE, and TESSAROLL_SIGN_TIMESTAMP_URL names
# an RFC 3161 time-stamp server.
#
# Usage: pack-windows-zip.sh BUILD_DIR PACKAGE_NAME VERSION STRIP SOURCE_DIR TOOLCHAIN_DIR OUTPUT.zip
set -euo pipefail
build=$1 name=$2 version=$3 strip=$4 source=$5 toolchain=$6 output=$7
release="python3 $source/packaging/release.py"

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
if [ -z "$epoch" ]; then
  echo "pack-windows-zip: no SOURCE_DATE_EPOCH and no git history in $source" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" >/dev/null
mapfile -d '' binaries < <(find "$stage" -type f \( -iname '*.dll' -o -iname '*.exe' \) -print0 |
                           LC_ALL=C sort -z)

# strip writes the current time into each PE header it rewrites, unless SOURCE_DATE_EPOCH says
# otherwise; the program and the libraries linked here carry a zero stamp already.
for binary in "${binaries[@]}"; do
  SOURCE_DATE_EPOCH=0 "$strip" --strip-unneeded "$binary"
done
$release normalise-pe "${binaries[@]}"

if [ -n "${TESSAROLL_SIGN_CERT:-}" ]; then
  signing=(-certs "$TESSAROLL_SIGN_CERT" -key "${TESSAROLL_SIGN_KEY:?with TESSAROLL_SIGN_CERT}"
           -h sha256 -n Tessaroll)
  if [ -n "${TESSAROLL_SIGN_PASSWORD_FILE:-}" ]; then
    signing+=(-readpass "$TESSAROLL_SIGN_PASSWORD_FILE")
  fi
  if [ -n "${TESSAROLL_SIGN_TIMESTAMP_URL:-}" ]; then
    signing+=(-ts "$TESSAROLL_SIGN_TIMESTAMP_URL")
  fi
  for binary in "${binaries[@]}"; do
    osslsigncode sign "${signing[@]}" -in "$binary" -out "$binary.signed" >/dev/null
    mv "$binary.signed" "$binary"
  done
fi

$release documents "$stage/$name" "$toolchain/sources" "$version"

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$epoch" {} +

rm -f "$output.part"
(cd "$stage" && find "$name" -type f | LC_ALL=C sort |
   TZ=UTC zip -X -D -q -9 "$output.part" -@)
mv "$output.part" "$output"

bom=${output%.zip}.cdx.json
sources=$(dirname "$output")/tessaroll-$version-sources.tar
$release bom "$stage/$name" "$toolchain/sources" "$version" "$epoch" "$bom"
$release sources "$toolchain/sources" "$toolchain/qt6-mingw/seed-recipe" "$source" "$version" \
  "$epoch" "$sources"

for file in "$output" "$bom" "$sources"; do
  echo "$(basename "$file"): $(stat -c %s "$file") bytes, SHA-256 $(sha256sum "$file" | cut -d' ' -f1)"
done
