#!/usr/bin/env bash
# The release's documents, checked from outside: the zip carries the licence texts, the
# third-party notices and the program's notice; every program and library in it is named in the
# notices and, with its SHA-256, in the bill of materials, which passes the CycloneDX library's
# validator; the sources archive holds every Debian source package that the notices name, the
# program's source at its commit and the Qt seed's recipe. A package file that no component
# names makes the notices refuse to be written.
#
# Usage: package_documents.sh PACKAGE.zip SOURCE_DIR TOOLCHAIN_DIR WORK_DIR
set -euo pipefail
package=$1 source=$2 toolchain=$3 work_dir=$4
bom=${package%.zip}.cdx.json
version=$(basename "$package" | sed -n 's/^tessaroll-\(.*\)-win64\.zip$/\1/p')
sources=$(dirname "$package")/tessaroll-$version-sources.tar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

(cd "$work" && unzip -q "$package")
root="$work/tessaroll-$version-win64"
notices="$root/THIRD-PARTY-NOTICES.txt"
for document in THIRD-PARTY-NOTICES.txt LIESMICH.txt; do
  [ -f "$root/$document" ] || { fail "the zip has no $document"; continue; }
  # Notepad's own line ends: every line ends in CR LF.
  if grep -q $'[^\r]$' "$root/$document"; then fail "$document has lines without CR LF"; fi
done
grep -q "sendet niemals eine Installationskennung" "$root/LIESMICH.txt" ||
  fail "the program's notice does not say that it never sends an ID"
[ -n "$(find "$root/licenses" -type f 2>/dev/null)" ] || fail "the zip has no licence texts"
# Each licence text that the notices point to is in the zip.
while IFS= read -r text; do
  [ -f "$root/$text" ] || fail "the notices name $text, which is not in the zip"
done < <(sed -n 's/^ *Licence texts: //p' "$notices" | tr -d '\r' | tr ',' '\n' |
         sed 's/^ *//' | grep '^licenses/')

# Every program and library: named in the notices, and in the bill of materials with its hash.
node_modules="$work_dir/bom-validator"
mkdir -p "$node_modules"
cp "$source/tests/release/package.json" "$source/tests/release/package-lock.json" \
   "$source/tests/release/validate_bom.js" "$node_modules/"
(cd "$node_modules" && npm ci --no-audit --no-fund --silent >/dev/null)
node "$node_modules/validate_bom.js" "$bom" || fail "the bill of materials is not valid"
python3 - "$bom" "$root" "$notices" <<'EOF' || status=1
import hashlib, json, pathlib, re, sys
bom = json.load(open(sys.argv[1], encoding="utf-8"))
root = pathlib.Path(sys.argv[2])
named = set()
for line in open(sys.argv[3], encoding="utf-8"):
    if line.strip().startswith("Files:"):
        named |= {name.strip() for name in line.split(":", 1)[1].split(",")}
hashes = {c["name"]: c["hashes"][0]["content"] for c in bom["components"] if c["type"] == "file"}
failed = False
for path in sorted(p for p in root.rglob("*") if p.is_file()):
    name = str(path.relative_to(root))
    in_bom = f"{root.name}/{name}"
    digest = hashlib.sha256(path.read_bytes()).hexdigest()
    if hashes.get(in_bom) != digest:
        print(f"FAILED: {name}: SHA-256 {digest}, the bill of materials says {hashes.get(in_bom)}")
        failed = True
    if path.suffix.lower() in (".dll", ".exe") and name not in named:
        print(f"FAILED: {name} is named by no component of the notices")
        failed = True
for component in bom["components"]:
    if component["type"] != "library":
        continue
    for field in ("version", "licenses", "supplier", "purl"):
        if not component.get(field):
            print(f"FAILED: component {component['bom-ref']} has no {field}")
            failed = True
    if not re.match(r"^pkg:deb/debian/[a-z0-9.+-]+@[^?]+\?arch=source", component.get("purl", "")):
        print(f"FAILED: component {component['bom-ref']}: {component.get('purl')} names no Debian source")
        failed = True
    if not component.get("evidence", {}).get("occurrences"):
        print(f"FAILED: component {component['bom-ref']} is in no file")
        failed = True
sys.exit(1 if failed else 0)
EOF

# The sources: every source package named in the notices, the program at its commit, the recipe.
listing=$(tar -tf "$sources")
commit=$(git -C "$source" rev-parse HEAD)
while IFS= read -r line; do
  set -- $line
  [ "$#" -ge 2 ] || continue
  grep -q "/debian/$1_${2#*:}\.dsc$" <<<"$listing" ||
    fail "the sources archive lacks the Debian source package $1 $2"
done < <(sed -n 's/^ *Debian source package: //p; s/^ *Built by Debian source package: //p' \
           "$notices" | tr -d '\r' | sort -u)
tar -xOf "$sources" "tessaroll-$version-sources/tessaroll-$version.tar" >"$work/own.tar"
[ "$(git get-tar-commit-id <"$work/own.tar")" = "$commit" ] ||
  fail "the program's source in the archive is not the commit $commit"
grep -q "/qt-seed-recipe/build-qt-seed.sh$" <<<"$listing" ||
  [ ! -d "$toolchain/qt6-mingw/seed-recipe" ] || fail "the sources archive lacks the Qt seed's recipe"

# A package file that no component names: the notices are not written.
stray=$(mktemp -d)
cp -r "$root" "$stray/"
rm -rf "$stray/$(basename "$root")/licenses" "$stray/$(basename "$root")"/*.txt
cp "$root/Qt6Core.dll" "$stray/$(basename "$root")/stray.dll"
if python3 "$source/packaging/release.py" documents "$stray/$(basename "$root")" \
     "$toolchain/sources" "$version" 2>"$work/refused"; then
  fail "the notices were written for a package with a file that no component names"
elif ! grep -q "stray.dll" "$work/refused"; then
  fail "the refusal does not name the file: $(cat "$work/refused")"
fi
rm -rf "$stray"

[ "$status" -eq 0 ] && echo "release documents: $(grep -c '^[0-9]*\. ' "$notices") components," \
  "$(grep -c '"type": "file"' "$bom") files in the bill of materials, sources $(stat -c %s "$sources") bytes"
exit "$status"
