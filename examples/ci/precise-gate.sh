#!/usr/bin/env bash
# A pipeline step: a precise run of the build under test, stored in the
# team's results database, and a gate on it against the last build before
# it on this machine. The gate's verdict goes to gate.md, ready to post as a
# pull-request comment; the step's exit code is the gate's:
#   0 no regression, 1 a regression, 4 undecided, 2 nothing to compare (the
#   first build stored on this machine, or no subject in common).
#
#   precise-gate.sh [BASE]      BASE: previous (default), run:ID or build:VERSION
#
# Settings (environment): SKAVIX (the program, default skavix), SKAVIX_DB
# (the database URL, default skavix-results.sqlite), SKAVIX_FILTER (the
# candidates, default every one), SKAVIX_BUDGET (seconds, default 600),
# SKAVIX_PRECISE_OPTIONS (more options of skavix precise), OUT (the folder
# for run.json and gate.md, default .).
set -euo pipefail
SKAVIX=${SKAVIX:-skavix}
DB=${SKAVIX_DB:-skavix-results.sqlite}
FILTER=${SKAVIX_FILTER:-.}
BUDGET=${SKAVIX_BUDGET:-600}
OUT=${OUT:-.}
BASE=${1:-previous}

# A run of exactly two subjects exits as compare --pair does (1: they differ,
# 4: undecided); the run is measured and stored all the same. Anything else
# is an error of the run, which ends the step.
status=0
# shellcheck disable=SC2086 # the extra options are words to split
"$SKAVIX" precise --filter "$FILTER" --budget "$BUDGET" ${SKAVIX_PRECISE_OPTIONS:-} \
  --format json --output "$OUT/run.json" --db "$DB" || status=$?
case $status in
  0 | 1 | 4) ;;
  *) exit "$status" ;;
esac

status=0
"$SKAVIX" db --db "$DB" check --base "$BASE" --head latest --format markdown >"$OUT/gate.md" ||
  status=$?
cat "$OUT/gate.md"
exit "$status"
