#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev python3 openssl clang-14 \
                 libclang-rt-14-dev libcsv-dev
export QT_QPA_PLATFORM=offscreen

# The plain debug build, and the same suites built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any finding fails its test.
cmake --preset debug
cmake --build --preset debug
cmake --preset asan
cmake --build --preset asan

# Tests of folders without access must really be denied. Root reads everything, so as root the
# tests run without the capabilities that override file permissions.
run_unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  run_unprivileged=(setpriv --inh-caps=-dac_override,-dac_read_search
                    --bounding-set=-dac_override,-dac_read_search --)
fi
"${run_unprivileged[@]}" ctest --preset debug -j"$(nproc)"
"${run_unprivileged[@]}" ctest --preset asan -j"$(nproc)"

# Every fuzz target for a bounded time.
bash scripts/fuzz.sh 20
