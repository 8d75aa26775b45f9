#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, window, console),
# the database tests on SQLite and on a PostgreSQL server of its own
# (scripts/with-postgres.sh; none when the caller already runs one and gives
# SKAVIX_TEST_POSTGRES_URL).
# SKAVIX_JOBS sets the number of compile and test jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
tests=(ctest --test-dir build --output-on-failure -j "${SKAVIX_JOBS:-$(nproc)}" --timeout 900)
if [ -n "${SKAVIX_TEST_POSTGRES_URL:-}" ]; then
  "${tests[@]}"
else
  bash scripts/with-postgres.sh "${tests[@]}"
fi
