#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

# The Windows program: MinGW-w64 builds it against Qt, ICU and libcurl made from Debian's patched
# source packages (scripts/windows-toolchain.sh: apt-get source unpacks them with dpkg-dev, make
# builds ICU, xz-utils unpacks the Qt seed, Debian's Qt host tools serve the cross build),
# GoogleTest comes from its sources, Wine runs the tests (the end-to-end run with its own fonts),
# Xvfb gives the packaged program a display; zip packs the package and unzip opens it.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix qt6-base-dev-tools dpkg-dev googletest wine wine64
                  fonts-wine xvfb xauth x11-utils imagemagick make xz-utils zip unzip)
# The release: osslsigncode signs it (and its test checks the signatures); Node.js and npm run
# the CycloneDX library's validator of its bill of materials (a Node.js of its own, with npm
# bundled, serves as it is).
RELEASE_PACKAGES=(osslsigncode)
command -v npm >/dev/null || RELEASE_PACKAGES+=(nodejs npm)

# The debug build makes the benchmarks too; the start benchmark is an X client with the DAMAGE
# extension (CMake leaves it out without these headers).
BENCH_PACKAGES=(libxcb1-dev libxcb-damage0-dev)

install_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev python3 openssl clang-14 \
                 libclang-rt-14-dev libcsv-dev tinyproxy microsocks dante-server \
                 "${WINDOWS_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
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

# The Windows program and its tests, cross-compiled and run under Wine in a Wine prefix of its own
# inside the build folder. Its background processes are stopped at the end.
TESSAROLL_WINDOWS_PREFIX=$(bash scripts/windows-toolchain.sh)
export TESSAROLL_WINDOWS_PREFIX
cmake --preset windows
cmake --build --preset windows
export WINEPREFIX="$PWD/build/windows/wineprefix"
status=0
"${run_unprivileged[@]}" ctest --preset windows -j"$(nproc)" || status=$?
wineserver -k 2>/dev/null || true
[ "$status" -eq 0 ] || exit "$status"

# Every fuzz target for a bounded time.
bash scripts/fuzz.sh 20
