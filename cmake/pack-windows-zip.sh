#!/usr/bin/env bash
# Packs the Windows program as a zip that two packagings of the same build give byte for byte:
# the install rules' files, stripped, with a zero time stamp in every PE header, plain
# permissions, the time of the last commit on every entry (SOURCE_DATE_EPOCH, where set, wins),
# no extra fields, and the entries in name order. Prints the zip's SHA-256.
#
# Usage: pack-windows-zip.sh BUILD_DIR PACKAGE_NAME STRIP SOURCE_DIR OUTPUT.zip
set -euo pipefail
build=$1 name=$2 strip=$3 source=$4 output=$5

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
if [ -z "$epoch" ]; then
  echo "pack-windows-zip: no SOURCE_DATE_EPOCH and no git history in $source" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" >/dev/null

# strip writes the current time into each PE header it rewrites, unless SOURCE_DATE_EPOCH says
# otherwise; the program and the libraries linked here carry a zero stamp already.
find "$stage" -type f \( -iname '*.dll' -o -iname '*.exe' \) -print0 |
  xargs -0 -n 1 env SOURCE_DATE_EPOCH=0 "$strip" --strip-unneeded

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$epoch" {} +

rm -f "$output.part"
(cd "$stage" && find "$name" -type f | LC_ALL=C sort |
   TZ=UTC zip -X -D -q -9 "$output.part" -@)
mv "$output.part" "$output"
echo "$(basename "$output"): $(stat -c %s "$output") bytes, SHA-256 $(sha256sum "$output" | cut -d' ' -f1)"
