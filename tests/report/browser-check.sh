#!/usr/bin/env bash
# The report of the database fixtures, opened in headless Chromium:
#   browser-check.sh SKAVIX FIXTURES [SCREENSHOT.png]
set -euo pipefail
SKAVIX=$1
FIXTURES=$2
SHOT=${3:-}
WORK=$(mktemp -d /tmp/skavix-report-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
"$SKAVIX" db --db "$WORK/results.sqlite" import "$FIXTURES"/*.txt "$FIXTURES"/*.json >/dev/null
"$SKAVIX" db --db "$WORK/results.sqlite" report --output "$WORK/report.html"
MACHINES=$("$SKAVIX" db --db "$WORK/results.sqlite" machines | wc -l)
# Every candidate of a results file, and the baselines that ran (bench.json).
SUBJECTS=$(python3 - "$FIXTURES/bench.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
print(73 + sum(1 for r in doc["records"] if r.get("kind") == "baseline" and r.get("available")))
PY
)
exec python3 "$(dirname "$0")/check_report.py" "$WORK/report.html" "$MACHINES" "$SUBJECTS" $SHOT
