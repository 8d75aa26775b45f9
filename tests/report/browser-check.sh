#!/usr/bin/env bash
# The report of the database fixtures and of a history of 50 builds with a
# planted slowdown, opened in headless Chromium:
#   browser-check.sh SKAVIX HISTORY_FIXTURE_WRITER FIXTURES [SCREENSHOT_FOLDER]
set -euo pipefail
SKAVIX=$1
WRITER=$2
FIXTURES=$3
SHOTS=${4:-}
WORK=$(mktemp -d /tmp/skavix-report-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/history"
"$WRITER" "$WORK/history"
# The fixtures' precise runs carry no date: they would stand after the history.
ls "$FIXTURES"/*.txt "$FIXTURES"/*.json | grep -v /precise | xargs "$SKAVIX" db --db "$WORK/results.sqlite" import >/dev/null
"$SKAVIX" db --db "$WORK/results.sqlite" import "$WORK"/history/*.json >/dev/null
"$SKAVIX" db --db "$WORK/results.sqlite" report --output "$WORK/report.html"
# The machines with a Benchmark All, and every candidate of a results file
# with the baselines that ran (bench.json).
MACHINES=$("$SKAVIX" db --db "$WORK/results.sqlite" runs --format json | python3 -c '
import json, sys
print(len({r["machine"] for r in json.load(sys.stdin) if r["kind"] == "benchmark"}))')
SUBJECTS=$(python3 - "$FIXTURES/bench.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
print(73 + sum(1 for r in doc["records"] if r.get("kind") == "baseline" and r.get("available")))
PY
)
# The history fixture slows Skavix_MVR_Pas_21 on the AMD machine from build 2.0.30 on.
SKAVIX_SCAN_FIXTURE="$FIXTURES/scan.json" exec python3 "$(dirname "$0")/check_report.py" "$WORK/report.html" "$MACHINES" "$SUBJECTS" \
  Blended_SSE2_AMD_F25_M1 Skavix_MVR_Pas_21 2.0.30 $SHOTS
