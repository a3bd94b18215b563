#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev openssl
export QT_QPA_PLATFORM=offscreen

cmake --preset debug
cmake --build --preset debug

# Tests of folders without access must really be denied. Root reads everything, so as root the
# tests run without the capabilities that override file permissions.
run_unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  run_unprivileged=(setpriv --inh-caps=-dac_override,-dac_read_search
                    --bounding-set=-dac_override,-dac_read_search --)
fi
"${run_unprivileged[@]}" ctest --preset debug -j"$(nproc)"
