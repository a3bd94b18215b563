#!/bin/sh
# Runs a program of the windows-bench build under Wine, in a prefix of its own beside the build
# (made by the first run), with the DLLs it needs: ICU from the toolchain, the MinGW runtime.
#
#   export TESSAROLL_WINDOWS_PREFIX=$(bash scripts/windows-toolchain.sh)
#   bench/wine.sh build/windows-bench/bench/id_file_bench.exe --files 10,1000,10000
set -eu
program=$(realpath "$1")
shift
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
dlls="$TESSAROLL_WINDOWS_PREFIX/icu-mingw/bin:$TESSAROLL_WINDOWS_PREFIX/icu-mingw/lib:$runtime"
dlls="$dlls:/usr/x86_64-w64-mingw32/lib"
WINEPATH=$(printf '%s\n' "$dlls" | tr ':' '\n' | sed 's|/|\\|g; s|^|Z:|' | paste -sd';')
export WINEPATH
export WINEPREFIX="${WINEPREFIX:-$(dirname "$(dirname "$program")")/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$program" "$@"
