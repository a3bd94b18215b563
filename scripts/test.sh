#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

# The windows lane: MinGW-w64 builds the Windows layer, GoogleTest comes from its sources, Wine
# runs the tests.
WINDOWS_LANE_PACKAGES=(g++-mingw-w64-x86-64-posix googletest wine wine64)

install_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev python3 openssl clang-14 \
                 libclang-rt-14-dev libcsv-dev qt6-translations-l10n "${WINDOWS_LANE_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen

# The plain debug build, and the same suites built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any finding fails its test.
cmake --preset debug
cmake --build --preset debug
cmake --preset asan
cmake --build --preset asan
# The optimised build that the run command makes: it must build too.
cmake --preset release
cmake --build --preset release

# Tests of folders without access must really be denied. Root reads everything, so as root the
# tests run without the capabilities that override file permissions.
run_unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  run_unprivileged=(setpriv --inh-caps=-dac_override,-dac_read_search
                    --bounding-set=-dac_override,-dac_read_search --)
fi
"${run_unprivileged[@]}" ctest --preset debug -j"$(nproc)"
"${run_unprivileged[@]}" ctest --preset asan -j"$(nproc)"

# The Windows layer, cross-compiled and tested under Wine (label "windows"), in a Wine prefix of
# its own inside the build folder. Its background processes are stopped at the end.
cmake --preset windows-lane
cmake --build --preset windows-lane
export WINEPREFIX="$PWD/build/windows-lane/wineprefix"
status=0
"${run_unprivileged[@]}" ctest --preset windows-lane -j"$(nproc)" || status=$?
wineserver -k 2>/dev/null || true
[ "$status" -eq 0 ] || exit "$status"

# Every fuzz target for a bounded time.
bash scripts/fuzz.sh 20
