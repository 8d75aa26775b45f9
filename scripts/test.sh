#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, window, console).
# SKAVIX_JOBS sets the number of compile and test jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "${SKAVIX_JOBS:-$(nproc)}" --timeout 900
