#!/usr/bin/env bash
# Configures and builds into build/ (Release) or the folder and options given:
#   scripts/build.sh [BUILD_DIR] [extra cmake options...]
# SKAVIX_JOBS sets the number of compile jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j "${SKAVIX_JOBS:-$(nproc)}"
