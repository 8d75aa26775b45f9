#!/usr/bin/env bash
# examples/ci/precise-gate.sh run twice as a pipeline would, with a short
# budget and two candidates:  run-ci-example.sh SCRIPT SKAVIX
set -uo pipefail
SCRIPT=$1
export SKAVIX=$2
WORK=$(mktemp -d /tmp/skavix-ci-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export SKAVIX_DB="$WORK/results.sqlite" OUT="$WORK" SKAVIX_FILTER='Pas_21_a$|WPN_IA32_1_a$'
export SKAVIX_BUDGET=20 SKAVIX_PRECISE_OPTIONS='--min-rounds 12 --max-rounds 12 --pass-divisor 1000'
fail() { echo "FAILED: $*" >&2; exit 1; }

# The first run of a build on this machine: no build before it.
bash "$SCRIPT" >"$WORK/first.txt" 2>&1
code=$?
[ "$code" = 2 ] || fail "first run: exit $code, expected 2: $(cat "$WORK/first.txt")"
grep -q "nothing to compare: no precise run of another build before" "$WORK/first.txt" ||
  fail "first run does not say why: $(cat "$WORK/first.txt")"

# The second against the first: the same build, so no regression is expected,
# but a noisy host may leave a row undecided; the markdown says which.
bash "$SCRIPT" run:1 >"$WORK/second.txt" 2>&1
code=$?
case $code in
  0) want="### skavix db check: No regression" ;;
  1) want="### skavix db check: Regression" ;;
  4) want="### skavix db check: Undecided" ;;
  *) fail "second run: exit $code: $(cat "$WORK/second.txt")" ;;
esac
[ "$(head -n 1 "$WORK/gate.md")" = "$want" ] || fail "gate.md for exit $code: $(cat "$WORK/gate.md")"
grep -q "^| subject | sub-benchmark | base (ns/call) | head (ns/call) |" "$WORK/gate.md" ||
  fail "gate.md has no table: $(cat "$WORK/gate.md")"
[ -s "$WORK/run.json" ] || fail "no run.json"
[ "$("$SKAVIX" db --db "$SKAVIX_DB" runs --format csv | tail -n +2 | wc -l)" = 2 ] ||
  fail "two runs stored expected"
echo "example ci: first exit 2, second exit $code"
