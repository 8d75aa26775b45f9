#!/usr/bin/env bash
# Builds the libFuzzer target with clang into build-fuzz/ and runs it:
#   scripts/fuzz.sh [SECONDS] [extra libFuzzer options...]
# SKAVIX_JOBS sets the number of compile jobs (default: all processors).
# Crashing inputs land in build-fuzz/ (crash-*); run the target on one to see it again.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
cxx="$(command -v clang++-14 || command -v clang++ || true)"
if [[ -z "$cxx" ]]; then
  echo "clang++ not found: the fuzz target needs clang and libFuzzer" >&2
  exit 1
fi
cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build build-fuzz -j "${SKAVIX_JOBS:-$(nproc)}"
mkdir -p build-fuzz/corpus
cd build-fuzz
./candidate_fuzz -max_total_time="$seconds" -max_len=1200 corpus "$@"
