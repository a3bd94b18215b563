#!/usr/bin/env bash
# The packaged program, end to end, as a user on a clean Windows would meet it: the zip is
# unpacked into a fresh Wine prefix that has nothing else of the program, the uninstall list and
# the app-data folder hold a few of the maker's products, and tessaroll.exe starts on a virtual
# display. Checked from outside: the program's own ID file, one new ID file per discovered
# product (38 bytes, at the canonical folder name), no new registry key, and the window titled
# "Tessaroll" on the display, of which a screenshot is kept.
#
# Usage: end_to_end.sh PACKAGE.zip SCREENSHOT.png
set -euo pipefail
package=$1
screenshot=$2

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH WAYLAND_DISPLAY

# The display comes first: Wine's desktop process, started by the first wine command of the
# prefix, keeps the display it found for the whole session.
display_number_file="$work/display"
Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$display_number_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_number_file" ] && break; sleep 0.1; done
[ -s "$display_number_file" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$display_number_file")"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w

# The prefix gets Wine's own fonts (Debian: fonts-wine, which Wine recommends), which stand in
# for Windows' fonts: Wine gives Windows' dialog font, the program's font, their Tahoma. This
# Wine does not take them from its data folder by itself. Without them every font that the
# program asks for becomes the first font family that Wine finds on the host (with Debian's
# DejaVu fonts, DejaVu Math TeX Gyre); in that font Qt places a line edit's text above the
# field, so that the search-folder field looks empty: a setup that no Windows has.
wine_fonts="$(dirname "$(command -v wine)")/../share/wine/fonts"
[ -f "$wine_fonts/tahoma.ttf" ] ||
  fail "Wine's own fonts are missing (no $wine_fonts/tahoma.ttf; Debian: fonts-wine)"
cp "$wine_fonts"/*.ttf "$wine_fonts"/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"

(cd "$work" && unzip -q "$package")
program=$(find "$work" -maxdepth 2 -name tessaroll.exe -path "$work/tessaroll-*" | head -1)
[ -n "$program" ] || fail "no tessaroll.exe in $package"

user_folder=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -1)
local_app_data="$user_folder/AppData/Local"
maker="$local_app_data/VelmoraSoftware"

# A product installed into the maker folder of the local app-data folder, without an ID.
mkdir -p "$maker/Lumen Atlas"
printf 'MZ' >"$maker/Lumen Atlas/lumen.exe"

uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall'
add_entry() {  # hive view key name publisher location
  local key="$1\\$uninstall\\$3"
  wine reg add "$key" /v DisplayName /d "$4" /f "/reg:$2" >/dev/null
  wine reg add "$key" /v Publisher /d "$5" /f "/reg:$2" >/dev/null
  [ -z "$6" ] || wine reg add "$key" /v InstallLocation /d "$6" /f "/reg:$2" >/dev/null
}
add_entry HKCU 64 KelvarroNotes "Kelvarro Notes 3.2.1" "Velmora Software" ""
add_entry HKCU 32 Seekarte "Seekarte 1.4 (x86)" "Velmora Software" ""
add_entry HKLM 64 NordwindPlaner "Nordwind Planer 1.0" "Velmora Software GmbH" \
          'C:\Program Files\Velmora Software\Nordwind Planer'
add_entry HKLM 32 Kartenwerk "Kartenwerk 2.0 (x86)" "VelmoraSoftware" \
          'C:\Program Files (x86)\Kartenwerk'
add_entry HKLM 64 OtherTool "Other Tool 1.0" "Other Corp" 'C:\Program Files\Other Tool'

registry_keys() {
  local hive
  for hive in HKCU HKLM; do
    wine reg export "$hive" "$work/$hive.reg" /y >/dev/null ||
      fail "wine reg export $hive failed"
    # Wine's export is UTF-16; only the key lines count. Left out is what Wine keeps for itself:
    # its session data (hardware, services, its own settings), and the system certificate
    # stores, which Wine's crypt32 fills from the Linux roots on their first use (on Windows
    # they exist from the installation); the TLS back-end opens them at start.
    iconv -f UTF-16LE -t UTF-8 "$work/$hive.reg" | tr -d '\r' | grep '^\[' |
      grep -v -i -E '^\[HKEY_LOCAL_MACHINE\\(HARDWARE|System\\CurrentControlSet\\(Control|Services)\\)|^\[HKEY_CURRENT_USER\\Software\\Wine|^\[HKEY_(LOCAL_MACHINE|CURRENT_USER)\\Software\\(Wow6432Node\\)?Microsoft\\SystemCertificates' || true
  done | sort
}
registry_keys >"$work/keys-before"

wine "$program" </dev/null >"$work/program.log" 2>&1 &
program_pid=$!

# The window is shown after the first listing, which creates the ID files.
window=""
for _ in $(seq 240); do
  window=$(xwininfo -root -tree 2>/dev/null | grep -F '"Tessaroll"' | head -1 || true)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "tessaroll.exe ended"; }
  sleep 0.5
done
if [ -z "$window" ]; then
  xwininfo -root -tree >&2 || true
  tail -20 "$work/program.log" >&2
  fail "no window titled \"Tessaroll\" within 120 s"
fi
echo "window: $window"
sleep 2
import -window root "$screenshot"

id_pattern=$'^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\r$'
check_id_file() {
  local file="$maker/$1/installation-id.txt"
  [ -f "$file" ] || fail "missing $file"
  [ "$(stat -c %s "$file")" -eq 38 ] || fail "$file is not 38 bytes"
  LC_ALL=C grep -q -E "$id_pattern" "$file" || fail "$file holds no fresh ID"
  echo "ID file: VelmoraSoftware/$1: $(tr -d '\r\n' <"$file")"
}
check_id_file Tessaroll
check_id_file "Lumen Atlas"
check_id_file "Kelvarro Notes"
check_id_file "Seekarte"
check_id_file "nordwind planer"
check_id_file "Kartenwerk"
[ ! -e "$maker/Other Tool" ] || fail "an ID folder for another maker's product"
folders=$(find "$maker" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$folders" -eq 6 ] || fail "expected 6 product folders, found $folders: $(ls "$maker")"

kill -0 "$program_pid" 2>/dev/null ||
  fail "tessaroll.exe ended before it was closed: $(tail -20 "$work/program.log")"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
# The prefix's processes end before the registry is read again: a reading started while the
# killed program's session is still being wound up can fail without a word (WINEDEBUG=-all).
wineserver -w

registry_keys >"$work/keys-after"
if ! diff -u "$work/keys-before" "$work/keys-after" >"$work/keys.diff"; then
  cat "$work/keys.diff" >&2
  fail "the program created registry keys"
fi
echo "end to end: passed"
