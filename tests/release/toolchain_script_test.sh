#!/usr/bin/env bash
# The toolchain script's own traps, with its functions loaded and apt-get and the parts' builds
# stood in for: a source package without Debian patches is fetched like any other (a test of its
# patch folder used to end the whole run under `set -e`), and a new Qt seed gives the Qt part a
# new cache key, so an old Qt built from another seed is never taken for it.
#
# Usage: toolchain_script_test.sh REPOSITORY
set -euo pipefail
repository=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

# shellcheck source=/dev/null
TESSAROLL_TOOLCHAIN_CACHE="$work/cache" source "$repository/scripts/windows-toolchain.sh"
set +e

# apt-get source unpacks a package with no debian/patches at all; apt-cache offers its version.
apt-cache() { echo "Version: 1.0-1"; }
apt-get() {
  case " $* " in *" source "*) mkdir -p "$PWD/plain-1.0/debian" ;; esac
}
work="$work" apt_options=() bash -euc "$(declare -f say prepare_source_lists offers_source \
  fetch_source apt-get apt-cache)"'
  fetch_source plain 1.0-1
  [ -d "$source_dir" ] && echo "fetched $source_dir"' >"$work/out" 2>&1 ||
  fail "fetching a source package without patches ended the run: $(cat "$work/out")"
grep -q "fetched .*/plain-1.0$" "$work/out" || fail "no source folder: $(cat "$work/out")"

# The Qt part's key follows the seed's checksum.
part_function=make_qt
first=$(key_of QT_DEBIAN_VERSION NO_TIMESTAMP QT_SEED_SHA256)
QT_SEED_SHA256=0000000000000000000000000000000000000000000000000000000000000000
second=$(key_of QT_DEBIAN_VERSION NO_TIMESTAMP QT_SEED_SHA256)
[ -n "$first" ] && [ "$first" != "$second" ] || fail "a new seed gives the Qt part the same key"
grep -q 'make_part qt6-mingw make_qt .*QT_SEED_SHA256' "$repository/scripts/windows-toolchain.sh" ||
  fail "the Qt part is not keyed by the seed's checksum"

[ "$status" -eq 0 ] && echo "toolchain script: a package without patches is fetched; a new seed, a new key"
exit "$status"
