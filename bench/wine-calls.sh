#!/bin/sh
# Win32 calls per ID file of bench/id_file_bench's walkers under Wine: Wine's relay trace of
# kernel32 and kernelbase (the value RelayInclude of HKCU\Software\Wine\Debug in the prefix keeps
# the trace to those two) for one walk of a tree of 1,010 ID files, less one of a tree of 10,
# per function and per ID file. Each ID file sits in a folder of its own, so the walk's calls
# per folder are in the figures too; "walk" is the walk alone.
#
#   export TESSAROLL_WINDOWS_PREFIX=$(bash scripts/windows-toolchain.sh)
#   cmake --preset windows-bench && cmake --build --preset windows-bench
#   bench/wine-calls.sh build/windows-bench/bench/id_file_bench.exe [WALKER...]
#
# WALKER: scan, scan-walk, floor, floor-look or walk; scan, floor and walk when none is named.
set -eu
export LC_ALL=C
here=$(dirname "$0")
program=$1
shift
walkers=${*:-scan floor walk}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$here/wine.sh" "$program" --build "Z:$scratch/tree-10" 10 >/dev/null 2>&1
"$here/wine.sh" "$program" --build "Z:$scratch/tree-1010" 1010 >/dev/null 2>&1
WINEPREFIX="${WINEPREFIX:-$(dirname "$(dirname "$(realpath "$program")")")/wineprefix}"
export WINEPREFIX
WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'kernel32.*;kernelbase.*' /f >/dev/null 2>&1
# "0024:Call KERNEL32.CreateFileW(...) ret=...": one line per call.
calls() {
  WINEDEBUG=-all,+relay "$here/wine.sh" "$program" --count "$1" "Z:$scratch/tree-$2" 2>&1 \
    >/dev/null | sed -n 's/^[0-9a-f]*:Call \(KERNEL32\|KERNELBASE\)\.\([A-Za-z0-9_]*\)(.*/\2/p' |
    sort | uniq -c
}
for walker in $walkers; do
  calls "$walker" 10 >"$scratch/small"
  calls "$walker" 1010 >"$scratch/large"
  echo "$walker: Win32 calls per ID file (1,010 ID files less 10, per 1,000)"
  join -1 2 -2 2 -a 2 -e 0 -o 0,1.1,2.1 "$scratch/small" "$scratch/large" |
    awk '{ n = ($3 - $2) / 1000; if (n >= 0.005) { total += n; printf "  %-32s %.2f\n", $1, n } }
         END { printf "  %-32s %.2f\n", "total", total }'
done
wineserver -k 2>/dev/null || true
