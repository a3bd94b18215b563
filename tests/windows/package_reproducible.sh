#!/usr/bin/env bash
# The package can be checked against the commit it was built from: every program and library in
# it has a zero PE time stamp, its entries stand in name order with one fixed time and no extra
# fields, a second packing of the same build gives the same bytes (the zip, its bill of materials
# and its sources archive), and ICU's data library in it is the stub (the full one is 31 MB of data the program never opens).
#
# Usage: package_reproducible.sh PACKAGE.zip PACK_COMMAND...
set -euo pipefail
package=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

(cd "$work" && unzip -q "$package")
while IFS= read -r binary; do
  # The file header's stamp (the export table's own stamp is the linker's copy of it).
  stamp=$(x86_64-w64-mingw32-objdump -p "$binary" |
          awk '/^Time\/Date/ && !/stamp/ && !seen++ {print $2, $3, $4, $5, $6}')
  [ "$stamp" = "Thu Jan 1 00:00:00 1970" ] || fail "${binary#"$work"/} has the PE time stamp $stamp"
done < <(find "$work" -type f \( -iname '*.dll' -o -iname '*.exe' \))

while IFS= read -r data; do
  size=$(stat -c %s "$data")
  [ "$size" -le 1048576 ] || fail "${data#"$work"/} is $size bytes: not ICU's stub data"
done < <(find "$work" -type f -iname 'icudt*.dll')

# zipinfo -T prints each entry's time as yyyymmdd.hhmmss; one time for all, names in order.
names=$(zipinfo -1 "$package")
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || fail "the entries are not in name order"
times=$(TZ=UTC zipinfo -T -l "$package" | awk '$1 ~ /^-/ {print $8}' | sort -u)
[ "$(wc -l <<<"$times")" -eq 1 ] || fail "the entries carry different times: $times"
extra=$(zipinfo -v "$package" | sed -n 's/^ *length of extra field: *\([0-9]*\) bytes$/\1/p' | sort -u)
[ "$extra" = 0 ] || fail "entries carry extra fields (owner, exact times)"

"$@" "$work/again.zip" >/dev/null
cmp -s "$package" "$work/again.zip" || fail "a second packing gives other bytes"
cmp -s "${package%.zip}.cdx.json" "$work/again.cdx.json" ||
  fail "a second packing gives another bill of materials"
sources=$(basename "$package" | sed 's/-win64\.zip$/-sources.tar/')
cmp -s "$(dirname "$package")/$sources" "$work/$sources" ||
  fail "a second packing gives another sources archive"

[ "$status" -eq 0 ] && echo "package: $(stat -c %s "$package") bytes, the same on every packing with its bill of materials and sources"
exit "$status"
