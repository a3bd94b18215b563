#!/bin/sh
# Runs a Windows program under Wine for ctest.
#
# Wine's background processes (wineserver, services.exe, winedevice.exe, ...) inherit the standard
# streams of the wine process that starts them. Starting them here with the streams on /dev/null
# keeps them from holding ctest's output pipe open, which would make ctest wait for them or hang.
# WINEPREFIX comes from the caller (the windows lane sets one inside its build folder).
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
exec wine "$@"
