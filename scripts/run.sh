#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}" qt6-qpa-plugins ca-certificates qt6-translations-l10n
cmake --preset release
cmake --build --preset release
exec build/release/app/tessaroll
