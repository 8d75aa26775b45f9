#!/usr/bin/env bash
# Builds the unit and console tests with ThreadSanitizer into build-tsan and
# runs the tests of validation on several threads under it: the scheduler of
# chains, the generator's jump-ahead, the chain's pieces, and Validate All on
# worker threads against the serial run. Takes minutes (the last test alone
# about four on a loaded machine), so CI does not run it. The candidates that
# fault are left out of the ThreadSanitizer run: the fault guard throws out of
# a signal handler, which ThreadSanitizer's own signal handling cannot pass on.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKAVIX_TSAN=ON \
  -DSKAVIX_BUILD_APP=OFF >/dev/null
cmake --build build-tsan -j "${SKAVIX_JOBS:-$(nproc)}" --target skavix_unit_tests skavix_cli_tests
export TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}"
build-tsan/tests/skavix_unit_tests --gtest_filter='ChainScheduler*:Random*:ValidationPart.Pieces*'
build-tsan/tests/cli/skavix_cli_tests --gtest_filter='ParallelValidation.SameBlock*'
