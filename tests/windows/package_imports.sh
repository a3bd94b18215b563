#!/usr/bin/env bash
# Every program and library in the package imports only DLLs that are in the package or that
# every Windows has: nothing may depend on a file outside the zip.
#
# Usage: package_imports.sh PACKAGE.zip
set -euo pipefail
package=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && unzip -q "$package")

# Windows' own DLLs that the program, Qt, ICU and the MinGW runtime use (lower case).
windows_dlls=(advapi32 authz bcrypt comdlg32 crypt32 d3d11 d3d9 dnsapi dwmapi dwrite dxgi gdi32
              imm32 iphlpapi kernel32 mpr msvcrt netapi32 ole32 oleaut32 secur32 shcore shell32
              shlwapi user32 userenv uxtheme version winhttp winmm ws2_32 wtsapi32)
windows_dlls=" ${windows_dlls[*]} "

shipped=$(find "$work" -type f \( -iname '*.dll' -o -iname '*.exe' \) -printf '%f\n' |
          tr '[:upper:]' '[:lower:]')
status=0
while IFS= read -r binary; do
  for import in $(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ {print $3}'); do
    name=$(printf '%s' "$import" | tr '[:upper:]' '[:lower:]')
    base=${name%.dll}
    if grep -qxF "$name" <<<"$shipped"; then continue; fi
    if [[ "$windows_dlls" == *" $base "* || "$base" == api-ms-win-* ]]; then continue; fi
    echo "FAILED: ${binary#"$work"/} imports $import, which is neither shipped nor Windows' own"
    status=1
  done
done < <(find "$work" -type f \( -iname '*.dll' -o -iname '*.exe' \))
[ "$status" -eq 0 ] && echo "package imports: $(wc -l <<<"$shipped") binaries, all imports satisfied"
exit "$status"
