#!/usr/bin/env bash
# Makes the pictures in docs/ from fresh runs of the built programs
# (scripts/build.sh first), and logs for each the date, the machine's load
# and the command that made it, for the text beside the picture:
#   scripts/docs-pictures.sh [--quick] [BUILD_DIR [OUT_DIR]]
# OUT_DIR defaults to docs. The runs take the documented budgets (about
# 20 minutes of measuring); --quick takes tiny budgets and filters, to try
# the script out (not for docs/). Not run in CI. The log is OUT_DIR/pictures.log
# when OUT_DIR is not docs, else build's docs-pictures.log; the runs' JSON
# documents, for the figures in the text, are kept beside it (OUT_DIR/runs,
# or build's docs-pictures-runs).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs}")
mkdir -p "$out"
skavix=$build/src/cli/skavix
chart=$build/src/app/SkavixChart
window=$build/src/app/SkavixBV
for program in "$skavix" "$chart" "$window"; do
  [ -x "$program" ] || { echo "missing $program: run scripts/build.sh first" >&2; exit 2; }
done
if [ "$out" = "$(realpath docs)" ]; then
  log=$build/docs-pictures.log
  runs=$build/docs-pictures-runs
else
  log=$out/pictures.log
  runs=$out/runs
fi
work=$(mktemp -d /tmp/skavix-pictures-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
: >"$log"

# Runs a command in the scratch folder, logging the date, the load before
# and after, and the command itself.
run() {
  {
    echo "== $(date -u +%Y-%m-%dT%H:%M:%SZ) $*"
    echo "   before: $(uptime)"
  } >>"$log"
  (cd "$work" && "$@") >>"$log" 2>&1
  echo "   after:  $(uptime)" >>"$log"
}

if [ "$quick" = 1 ]; then
  all=(--filter 'Pas_2[01]')
  bench_test=(--repetitions 2 --filter 'Pas_21')
  precise_budget=3
  scan=(--filter 'Pas_21_a$|Ref_a$' --s-lengths 64 --substr-lengths 4 --budget 2)
  sweep_budget=2
else
  all=()
  bench_test=(--repetitions 6 --filter 'Pas_1[6-9]|Pas_2[0-3]|WPN')
  precise_budget=240
  scan=(--baselines)
  # The sweep's document holds every sample (docs/sweep-pas21.json): 10 s
  # keeps it near 1.7 MB; 150 s made 18 MB for the same ratios.
  sweep_budget=10
fi

echo "the results chart" >&2
run "$skavix" benchmark "${all[@]}" --no-file --format json --output bench.json
run "$chart" "$work/bench.json" "$out/chart.png"
# Its lines as a saved report holds them, fastest first (docs/chart.md).
python3 - "$work/bench.json" >"$out/chart-report.txt" <<'PY'
import json, sys
Records = [R for R in json.load(open(sys.argv[1]))["records"]
           if R.get("kind", "candidate") == "candidate" and R.get("total") is not None]
for R in sorted(Records, key=lambda R: R["total"]):
    print("\t".join([R["name"], R["align"], str(R["subbench1"]), str(R["subbench2"]), str(R["total"])]))
PY
echo "the Bench Test chart" >&2
run "$skavix" benchmark "${bench_test[@]}" --no-file --format json --output bench-test.json
run "$chart" "$work/bench-test.json" "$out/chart-bench-test.png"
echo "a precise run and its cost beside it" >&2
run "$skavix" precise "${all[@]}" --budget "$precise_budget" --format json --output precise.json
run "$skavix" cost "${all[@]}" --format json --output cost.json
run "$chart" "$work/precise.json" "$out/precise-chart.png" --measure subbench1
run "$chart" "$work/precise.json" "$out/cost-time.png" --measure subbench2 --cost "$work/cost.json"
echo "a scan" >&2
run "$skavix" scan "${scan[@]}" --format json --output scan.json
run "$chart" "$work/scan.json" "$out/scan.png"
echo "the sweep of Skavix_MVR_Pas_21" >&2
run "$skavix" sweep --filter 'Pas_21$' --budget "$sweep_budget" --format json --output sweep-pas21.json
run "$chart" "$work/sweep-pas21.json" "$out/sweep-pas21.png"
cp "$work/sweep-pas21.json" "$out/sweep-pas21.json"
echo "the window, the About box and the spread boxes" >&2
run "$window" --screenshot "$out/main-window.png"
run env SKAVIX_SCREENSHOT_DIR="$out" "$build/tests/window/skavix_window_tests"
echo "the database report (headless Chromium)" >&2
run bash "$PWD/tests/report/browser-check.sh" "$skavix" "$build/tests/report/skavix_history_fixture" \
  "$PWD/tests/database/fixtures" "$out"
mkdir -p "$runs"
cp "$work"/*.json "$runs"/
echo "pictures in $out; dates, loads and commands in $log; the runs in $runs" >&2
