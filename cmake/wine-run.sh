#!/bin/sh
# Runs a Windows program under Wine for ctest.
#
# Wine's background processes (wineserver, services.exe, winedevice.exe, ...) inherit the standard
# streams of the wine process that starts them. Starting them here with the streams on /dev/null
# keeps them from holding ctest's output pipe open, which would make ctest wait for them or hang.
# WINEPREFIX comes from the caller (the tests set one inside their build folder).
# TESSAROLL_WINE_DLL_DIRS, a colon-separated list of Linux folders, is where the program's DLLs
# (Qt, ICU, the MinGW runtime) are found.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -n "${TESSAROLL_WINE_DLL_DIRS:-}" ]; then
  WINEPATH=$(printf '%s\n' "$TESSAROLL_WINE_DLL_DIRS" | tr ':' '\n' | sed 's|/|\\|g; s|^|Z:|' | paste -sd';')
  export WINEPATH
fi
unset DISPLAY WAYLAND_DISPLAY
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
exec wine "$@"
