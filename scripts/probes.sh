#!/usr/bin/env bash
# Hostile-user probes of the programs: prints one line per probe with the
# exit code and what was seen. Usage: scripts/probes.sh [path/to/skavix]
# (default build/src/cli/skavix; SkavixChart and SkavixBV are taken from
# beside it or from ../app). Runs in a scratch folder; each probe has a time
# limit (10 s, LIMIT=N for one probe), so a hang shows as exit 137 (SIGKILL:
# a hung program may ignore SIGTERM). Run as root, it also mounts a 64 KiB
# tmpfs for the full-disk probes.
set -u
ProbesDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
S=$(realpath "${1:-build/src/cli/skavix}")
AppDir=$(dirname "$S")
[ -x "$AppDir/SkavixChart" ] || AppDir=$(realpath "$(dirname "$S")/../app")
Chart=$AppDir/SkavixChart
Window=$AppDir/SkavixBV
D=$(mktemp -d)
Full=$D/full
cleanup() {
  mountpoint -q "$Full" 2>/dev/null && umount "$Full"
  rm -rf "$D"
}
trap cleanup EXIT
cd "$D"
probe() {  # NAME COMMAND...: runs the command under a 10 s limit
  local Name=$1; shift
  local Start=$(date +%s.%N)
  timeout -s KILL "${LIMIT:-10}" bash -c "$*" >out 2>err
  local Code=$?
  local Took=$(echo "$(date +%s.%N) - $Start" | bc)
  printf '%-34s exit %3d  %5.1fs  %s\n' "$Name" "$Code" "$Took" "$(tail -c 150 err | tr '\n' ' ')"
}
# The held-or-failed probes of the sections below: each section empties
# Tried and Held (per cause: probes tried and held) and prints their table.
declare -A Tried Held
check() {  # CAUSE NAME WANT GREP COMMAND...: holds when the exit code is WANT and stderr holds GREP
  local Cause=$1 Name=$2 Want=$3 Grep=$4; shift 4
  local Start=$(date +%s.%N)
  timeout -s KILL "${LIMIT:-10}" bash -c "$*" >out 2>err
  local Code=$?
  local Took=$(echo "$(date +%s.%N) - $Start" | bc)
  local Verdict=FAILED
  if [ "$Code" = "$Want" ] && { [ -z "$Grep" ] || grep -qE -- "$Grep" err; }; then Verdict=held; fi
  Tried[$Cause]=$(( ${Tried[$Cause]:-0} + 1 ))
  [ $Verdict = held ] && Held[$Cause]=$(( ${Held[$Cause]:-0} + 1 ))
  printf '%-6s %-12s %-42s exit %3d  %5.1fs  %s\n' "$Verdict" "$Cause" "$Name" "$Code" "$Took" "$(tail -c 140 err | tr '\n' ' ')"
}
# ---- The database and the JSON readers: db import and db report, compare, the chart ----
# Each probe here says whether it held (the exit code it must end with, and
# a text its standard error must hold); a table per cause closes the section.
# (PROBES=database runs this section alone.)
database_probes() {
Fixtures=$(realpath "$ProbesDir/../tests/database/fixtures")
Block=$Fixtures/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt
Tried=(); Held=()
mkdir -p many
python3 - "$Block" many <<'PY'
import sys
text = open(sys.argv[1], newline='').read()
for i in range(1200):
    # Each copy its own run: another time in header line 1.
    open(f"{sys.argv[2]}/run{i:04d}.txt", "w", newline='').write(text.replace("02:16:02", f"{i // 3600 % 24:02d}:{i // 60 % 60:02d}:{i % 60:02d}", 1).replace("12/26/26", f"12/{1 + i // 86400 % 28:02d}/26", 1))
PY
# Signals: the import and the report stop within a second with exit 130,
# keeping what was imported whole; no report is written.
for Signal in INT TERM HUP; do
  rm -f sig.sqlite*
  check signal "db import: SIG$Signal after 0.3 s" 130 "interrupted" "'$S' db import --db sig.sqlite many/*.txt >/dev/null 2>err.import & P=\$!; sleep 0.3; kill -$Signal \$P; T=\$(date +%s.%N); wait \$P; r=\$?; W=\$(echo \"\$(date +%s.%N) - \$T\" | bc); cat err.import >&2; echo \"exit after \$W s\" >&2; [ \$(echo \"\$W < 1\" | bc) = 1 ] || exit 99; exit \$r"
done
"$S" db import --db report.sqlite many/run0*.txt >/dev/null 2>&1
for Signal in TERM INT; do
  rm -f r.html
  check signal "db report: SIG$Signal after 0.05 s" 130 "" "'$S' db report --db report.sqlite --output r.html & P=\$!; sleep 0.05; kill -$Signal \$P; wait \$P; r=\$?; [ -e r.html ] && { echo 'r.html written' >&2; exit 98; }; exit \$r"
done
# Only plain files, read within bounds, the good file after a bad one still imported.
mkfifo import.fifo
check plain "db import: a FIFO, then a good file" 2 "import.fifo" "'$S' db import --db p.sqlite import.fifo '$Block' >/dev/null; r=\$?; '$S' db runs --db p.sqlite | grep -q benchmark || exit 97; exit \$r"
check plain "db import: /dev/zero (2 GB limit)" 2 "/dev/zero" "ulimit -v 2000000; '$S' db import --db p.sqlite /dev/zero"
check plain "db import: a folder" 2 "many" "'$S' db import --db p.sqlite many"
truncate -s 300M sparse.bin
check plain "db import: a 300 MB file" 2 "sparse.bin" "'$S' db import --db p.sqlite sparse.bin"
python3 -c "import sys; sys.stdout.write(open('$Block').read() + 'Skavix_' + 'x' * 50000000 + '\t0\tPassed\r\n')" >longline.txt
check plain "db import: a 50 MB line (1 GB limit)" 2 "longline.txt:[0-9]+" "ulimit -v 1000000; '$S' db import --db p.sqlite longline.txt"
# The JSON readers refuse what the results-file parser refuses, as FILE: reason.
J='{"job": "benchmark", "context": {"program_version": "1.3.1", "processor": "AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.4 MHz", "date_time": "2026-12-26T03:00:00+0000"}, "records": [RECORD]}'
R='{"name": "Skavix_Ref_a", "align": "0", "verdict": "Passed", "subbench1": S1, "subbench2": 5, "total": 8, "kind": "KIND"}'
bad=0
for Case in "S1=-3" "S1=1e308" "S1=18446744073709551617" "S1=2.5" "S1=\"3\"" "S1=3, \"subbench1\": 4" "KIND=alien" \
    "NAME=Skavix\\u0000_WPN" "NAME=Skavix\\u001b]0;title\\u0007" "NAME=$(head -c 100000 /dev/zero | tr '\0' x)" \
    "DATE=not a date" "SECONDS=\"0.5\""; do
  bad=$((bad + 1))
  Record=${R/S1/3}; Record=${Record/KIND/candidate}; Doc=$J
  case $Case in
    S1=*) Record=${R/S1/${Case#S1=}}; Record=${Record/KIND/candidate} ;;
    KIND=*) Record=${Record/candidate/${Case#KIND=}} ;;
    NAME=*) Record=${Record/Skavix_Ref_a/${Case#NAME=}} ;;
    DATE=*) Doc=${J/2026-12-26T03:00:00+0000/${Case#DATE=}} ;;
    SECONDS=*) Record=${Record/\"total\"/\"subbench1_run_seconds\": ${Case#SECONDS=}, \"total\"} ;;
  esac
  printf '%s' "${Doc/RECORD/$Record}" >bad$bad.json
  check json "db import: ${Case:0:30}" 2 "bad$bad.json: " "'$S' db import --db j.sqlite bad$bad.json"
  check json "chart: ${Case:0:30}" 2 "bad$bad.json: " "'$Chart' bad$bad.json chart.png"
done
# Concurrent first imports, and a database that may only be read.
held_all=0
for Trial in 1 2 3 4 5; do
  rm -f first.sqlite*
  check concurrency "10 first imports at once, trial $Trial" 0 "" "P=''; for I in 0 1 2 3 4 5 6 7 8 9; do '$S' db import --db first.sqlite many/run000\$I.txt >/dev/null 2>err.\$I & P=\"\$P \$!\"; done; r=0; for J in \$P; do wait \$J || r=\$?; done; cat err.? >&2; [ \$('$S' db runs --db first.sqlite --format csv | tail -n +2 | wc -l) = 10 ] || exit 96; exit \$r"
done
chmod o+x "$D"; mkdir -p ro; "$S" db import --db ro/r.sqlite "$Block" >/dev/null 2>&1; chmod 444 ro/r.sqlite; chmod 555 ro
AsUser=""; [ "$(id -u)" = 0 ] && AsUser="setpriv --reuid=65534 --regid=65534 --clear-groups"
for C in machines runs "report --output -"; do
  check concurrency "db $C on a read-only database" 0 "" "$AsUser '$S' db $C --db ro/r.sqlite >/dev/null"
done
chmod 755 ro
# URLs: unknown schemes and empty values refused, naming the forms; no run lost in memory.
for Url in "mysql://u@h/db" "http://example.invalid/x" "" "sqlite:" "sqlite::memory:"; do
  check url "db import --db '$Url'" 2 "postgresql://" "'$S' db import --db '$Url' '$Block'"
done
check url "benchmark --db sqlite::memory:" 2 "memory" "'$S' benchmark --no-file --filter 'Pas_21_a\$' --db sqlite::memory:"
# Stored text reaches the terminal escaped.
sed 's/AMD EPYC (/AMD \x1b]0;pwned\x07EPYC (/' "$Block" >esc.txt
"$S" db import --db esc.sqlite esc.txt >/dev/null 2>&1
for C in machines runs; do
  check escape "db $C: ESC in the processor" 0 "" "'$S' db $C --db esc.sqlite >esc.out; if grep -q \$'\\x1b' esc.out; then echo 'raw ESC on stdout' >&2; exit 95; fi"
done
python3 - "$Fixtures/precise.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["subjects"][0]["name"] = "Skavix\x1b]0;pwned\x07_a"
json.dump(d, open("esc-precise.json", "w"))
PY
check escape "compare: ESC in a subject's name" 2 "esc-precise.json" "'$S' compare '$Fixtures/precise.json' esc-precise.json >esc.out 2>esc.err; r=\$?; cat esc.err >&2; if grep -q \$'\\x1b' esc.out esc.err; then echo 'raw ESC' >&2; exit 95; fi; exit \$r"
# Numbers that make no sense are refused like the others, with the same bounds everywhere.
"$S" db import --db n.sqlite "$Fixtures/precise.json" "$Fixtures/precise-slower.json" >/dev/null 2>&1
for C in "db compare --db n.sqlite --base run:1 --head run:2 --threshold nan" \
    "db compare --db n.sqlite --base run:1 --head run:2 --alpha nan" \
    "db compare --db n.sqlite --base run:1 --head run:2 --threshold 1001" \
    "compare $Fixtures/precise.json $Fixtures/precise-slower.json --alpha 0" \
    "compare $Fixtures/precise.json $Fixtures/precise-slower.json --alpha nan" \
    "compare $Fixtures/precise.json $Fixtures/precise-slower.json --threshold 1e308" \
    "compare $Fixtures/precise.json $Fixtures/precise-slower.json --threshold 18446744073709551616" \
    "verify --filter Ref_a\$ --budget nan" "validate --no-file --filter Ref_a\$ --timeout nan"; do
  check numeric "${C:0:40}" 2 "" "'$S' $C >/dev/null"
done
# Messages that say what and which file.
cp "$Block" damaged.txt; "$S" db import --db damaged.sqlite damaged.txt >/dev/null 2>&1
sqlite3 damaged.sqlite 'DROP TABLE schema_version' 2>/dev/null
check message "a damaged schema" 2 "damaged.sqlite" "'$S' db runs --db damaged.sqlite"
sqlite3 foreign.sqlite 'CREATE TABLE run (x); INSERT INTO run VALUES (1)' 2>/dev/null
check message "a foreign SQLite file" 2 "foreign.sqlite: .*(not a skavix|no skavix)" "'$S' db import --db foreign.sqlite '$Block'"
check message "--load a-b=x.so" 2 "prefix" "'$S' list --load a-b=x.so"
check message "a 41-character prefix" 2 "prefix" "'$S' list --load $(printf 'p%.0s' {1..41})=x.so"
printf '{"job": "benchmark", "records": [{"name": "x", "align": "0", "verdict": "Passed", "subbench1": 1e999}]}' >big.json
check message "chart: 1e999" 2 "big.json: .*overflow" "'$Chart' big.json chart.png; r=\$?; grep -q 'json.exception' err && exit 94; exit \$r"
echo '{"schema": "skavix-precise-run", "schema_version": 1}' >no-samples.json
check message "compare: which file is bad" 2 "no-samples.json" "'$S' compare '$Fixtures/precise.json' no-samples.json"
# The chart reads 200,000 report lines within 5 s: of 4096 routines it draws
# them, of 200,000 it says it cannot.
for Routines in 4096 200000; do
  python3 -c "
import sys
for i in range(200000): sys.stdout.write('Skavix_N%06d_%s\t0\t%d\t200\t300\n' % (i % $Routines // 4, 'abcd'[i % 4], 100 + i % 7))" >lines.txt
  Want=0; [ $Routines -gt 16384 ] && Want=2
  LIMIT=60 check chart "chart: 200,000 lines of $Routines routines" $Want "" "S=\$(date +%s.%N); '$Chart' lines.txt chart.png; r=\$?; W=\$(echo \"\$(date +%s.%N) - \$S\" | bc); echo \"\$W s\" >&2; [ \$(echo \"\$W < 5\" | bc) = 1 ] || exit 93; exit \$r"
done
echo "cause        tried  held"
for Cause in signal plain json concurrency url escape numeric message chart; do
  printf '%-12s %5d %5d\n' "$Cause" "${Tried[$Cause]:-0}" "${Held[$Cause]:-0}"
done
}
[ "${PROBES:-all}" = database ] && { database_probes; exit 0; }
# ---- Loaded libraries: what a library does when it is opened, closed or timed ----
# Each probe says whether it held, as the database's do; a table per cause
# closes the section. (PROBES=loaded runs this section alone; FIXTURES=DIR
# takes the fixture libraries from another build, for an older binary.)
loaded_probes() {
F=${FIXTURES:-$(realpath "$(dirname "$S")/../../tests/loaded/fixtures")}
Tried=(); Held=()
T="--load $F/hostile_timed.so --load $F/good.so"
# SIGNAL [SECONDS]: after 6 s the job started last gets it, and must end within a second.
signal_after() { echo "P=\$!; sleep ${2:-6}; kill -$1 \$P; K=\$(date +%s.%N); wait \$P; r=\$?; W=\$(echo \"\$(date +%s.%N) - \$K\" | bc); echo \"exit after \$W s\" >&2; [ \$(echo \"\$W < 1\" | bc) = 1 ] || exit 99; exit \$r"; }
# 1. Loaded code never ends the job in silence.
LIMIT=60 check exit "benchmark: exit(0) while timed" 1 "fx_exit_when_timed failed while timed" "'$S' benchmark $T --filter '^fx_exit_when_timed\$' >/dev/null"
LIMIT=120 check exit "precise: exit(0) while timed" 1 "fx_exit_when_timed failed in the precise run" "'$S' precise $T --filter '^fx_exit_when_timed\$|^Skavix_Ref_a\$' --processes 1 --pass-divisor 1 --min-rounds 8 --max-rounds 8 --output p.json; r=\$?; [ -s p.json ] || exit 98; exit \$r"
for Library in constructor_exit constructor_quick_exit; do
  for Job in list validate; do
    check exit "$Job: $Library" 2 "cannot load .*$Library.so: the process that opened it ended with exit code" "'$S' $Job --load $F/$Library.so >/dev/null"
  done
done
check exit "list: _exit(0) in a destructor, full stdout" 3 "standard output" "'$S' list --load $F/destructor_quick_exit.so >/dev/full"
# 2. A hang has a bound, and a signal ends the job within a second.
LIMIT=60 check hang "benchmark: hangs while timed" 1 "fx_hang_when_timed failed while timed: no answer within 3 s" "'$S' benchmark $T --filter '^fx_hang_when_timed\$' --timeout 3 >/dev/null"
check hang "list: a constructor that pauses" 2 "gave no answer within 2 s" "'$S' list --load $F/constructor_hang.so --timeout 2"
for Signal in INT TERM HUP; do
  LIMIT=30 check hang "benchmark hanging: SIG$Signal" 130 "exit after" "'$S' benchmark $T --filter '^fx_hang_when_timed\$' >/dev/null & $(signal_after $Signal)"
done
LIMIT=30 check hang "search hanging: SIGINT" 130 "exit after" "'$S' search --load $F/misbehaving.so --candidate fx_never_returns a a 1 >/dev/null & $(signal_after INT)"
LIMIT=60 check hang "precise hanging while timed: SIGINT" 130 "exit after" "'$S' precise $T --filter '^fx_hang_when_timed\$|^Skavix_Ref_a\$' --processes 1 --pass-divisor 1 >/dev/null & $(signal_after INT 20)"
LIMIT=30 check hang "list, constructor pauses: SIGINT" 130 "exit after" "'$S' list --load $F/constructor_hang.so >/dev/null & $(signal_after INT 3)"
LIMIT=60 check hang "verify hanging: SIGTERM" 130 "exit after" "'$S' verify --load $F/misbehaving.so --filter '^fx_never_returns\$' >/dev/null & $(signal_after TERM)"
LIMIT=60 check hang "cost --unvalidated hanging, --timeout 5" 1 "fx_never_returns" "'$S' cost --load $F/misbehaving.so --filter '^fx_never_returns\$' --unvalidated --timeout 5 >/dev/null"
# 3. A library crashes only the process that opened it.
for Library in constructor_segv constructor_abort destructor_segv data_table; do
  check crash "list: $Library" 2 "cannot load .*$Library.so: " "'$S' list --load $F/$Library.so"
done
check crash "search: data_table" 2 "cannot load .*data_table.so: it exports skavix_routines as data" "'$S' search --load $F/data_table.so a a 1"
check crash "verify: alarm(1) in a constructor" 1 "fx_settings.*Alarm clock" "'$S' verify --cases 2000 --load $F/constructor_settings.so --load $F/good.so --filter '^fx_(settings|plain)\$' >v.txt; r=\$?; cat v.txt >&2; grep -q 'fx_plain.*Passed' v.txt || exit 97; exit \$r"
head -c $(( $(stat -c %s "$F/good.so") / 2 )) "$F/good.so" >half.so
check crash "list: a truncated library" 2 "cannot load half.so: " "'$S' list --load half.so"
# 4. The child is its own: memory, output, descendants, signals, folder.
check isolation "validate: a memory hog, --memory-limit 512" 1 "fx_hog" "'$S' validate --load $F/memory_hog.so --filter '^fx_hog\$' --memory-limit 512 --format json >v.json; r=\$?; grep -q '\"Failed\"' v.json || exit 96; exit \$r"
check isolation "validate --format json: output writer" 0 "fx_writer wrote to its output" "'$S' validate --load $F/output_writer.so --filter '^fx_writer\$' --format json >w.json; r=\$?; python3 -c 'import json; json.load(open(\"w.json\"))' || exit 95; grep -q \$'\\x1b' w.json err && exit 94; exit \$r"
check isolation "validate: a setsid forker, then its lock" 0 "" "export SKAVIX_FIXTURE_LOCK=$D/fork.lock; '$S' validate --load $F/setsid_forker.so --filter '^fx_forker\$' >/dev/null; r=\$?; sleep 0.3; flock -n $D/fork.lock true || { echo 'a forked process outlived the job' >&2; exit 93; }; exit \$r"
check isolation "kill -9 while a setsid forker runs" 0 "" "export SKAVIX_FIXTURE_LOCK=$D/fork9.lock; '$S' validate --load $F/setsid_forker.so --load $F/constructor_settings.so --filter '^fx_(forker|settings)\$' >/dev/null 2>&1 & P=\$!; for i in \$(seq 200); do [ -e $D/fork9.lock ] && ! flock -n $D/fork9.lock true && break; sleep 0.05; done; kill -9 \$P; sleep 0.5; flock -n $D/fork9.lock true || { echo 'a forked process outlived kill -9' >&2; exit 92; }"
check isolation "SIGCHLD ignored by a constructor" 1 "" "'$S' validate --load $F/constructor_settings.so --load $F/good.so --filter '^fx_(settings|plain)\$' >v.txt; r=\$?; grep -q 'fx_plain.*Passed' v.txt || exit 91; exit \$r"
mkdir -p here
LIMIT=60 check isolation "chdir while timed, --output relative" 0 "" "cd here && '$S' benchmark --load $F/hostile_timed.so --filter '^fx_chdir_when_timed\$' --format json --output b.json; r=\$?; [ -s b.json ] || { echo 'b.json not in the folder the job started in' >&2; exit 90; }; exit \$r"
# 5. Failures of timed jobs say why; what answers wrongly while timed has no score.
LIMIT=60 check timed "benchmark: crashes while timed" 1 "fx_crash_when_timed failed while timed: " "'$S' benchmark $T --filter '^fx_crash_when_timed\$' --format json >b.json; r=\$?; python3 -c 'import json,sys; d=json.load(open(\"b.json\")); sys.exit(0 if d[\"records\"][0][\"failure_reason\"] else 89)' || exit 89; exit \$r"
LIMIT=60 check timed "benchmark: wrong while timed" 1 "fx_wrong_when_timed failed while timed: answered" "'$S' benchmark $T --filter '^fx_wrong_when_timed\$' >/dev/null"
LIMIT=120 check timed "precise: wrong while timed" 1 "fx_wrong_when_timed failed in the precise run: answered" "'$S' precise $T --filter '^fx_wrong_when_timed\$|^Skavix_Ref_a\$' --processes 1 --pass-divisor 1 --min-rounds 8 --max-rounds 8 >/dev/null"
LIMIT=120 check timed "cost: one crash loses one count" 1 "fx_read_null" "'$S' cost --load $F/misbehaving.so --load $F/good.so --filter '^fx_(read_null|plain)\$' --unvalidated >c.txt; r=\$?; grep -q fx_plain c.txt || exit 88; exit \$r"
echo "cause        tried  held"
for Cause in exit hang crash isolation timed; do
  printf '%-12s %5d %5d\n' "$Cause" "${Tried[$Cause]:-0}" "${Held[$Cause]:-0}"
done
}
[ "${PROBES:-all}" = loaded ] && { loaded_probes; exit 0; }
V=$("$S" sysinfo | sed -n 's/^Validation file: //p')
probe "filter (.*.*.*)*Q" "'$S' validate --no-file --filter '(.*.*.*)*Q'"
probe "filter 20000 nested groups" "'$S' validate --no-file --filter \"\$(printf '%.0s(' {1..20000})a\$(printf '%.0s)' {1..20000})\""
for C in list "search --filter Ref_a a a 1" align-check sysinfo "validate --no-file --filter Pas_21_a\$"; do
  probe "${C%% *} >/dev/full" "'$S' $C >/dev/full"
  probe "${C%% *} >&-" "'$S' $C >&-"
done
echo old >o.txt
probe "--output on a full disk" "trap '' XFSZ; ulimit -f 1; '$S' align-check --output o.txt >/dev/null; r=\$?; echo \"o.txt: \$(cat o.txt)\" >&2; exit \$r"
probe "batch: a folder" "'$S' search --candidate Skavix_Ref_a --batch ."
probe "batch: closed stdin" "'$S' search --candidate Skavix_Ref_a --batch - <&-"
probe "batch: stdin a folder" "'$S' search --candidate Skavix_Ref_a --batch - <."
probe "batch: /proc/self/mem" "'$S' search --candidate Skavix_Ref_a --batch /proc/self/mem"
probe "batch: /dev/zero (2 GB limit)" "ulimit -v 2000000; '$S' search --candidate Skavix_Ref_a --batch /dev/zero"
python3 -c "print('41'*30000000+'zz 41 1')" >bad.txt
probe "batch: bad hex in a 60 MB word" "'$S' search --candidate Skavix_Ref_a --batch bad.txt 2>msg; r=\$?; echo \"message bytes: \$(wc -c <msg)\" >&2; exit \$r"
mkfifo batch.fifo
for Signal in TERM INT; do
  probe "search: SIG$Signal while reading" "(sleep 30 >batch.fifo &); '$S' search --candidate Skavix_Ref_a --batch - <batch.fifo & P=\$!; sleep 1; kill -$Signal \$P; wait \$P"
done
echo secret >target; ln -s target "$V"
probe "results file a symbolic link" "'$S' validate; r=\$?; echo \"target: \$(cat target)\" >&2; exit \$r"
rm -f "$V"; mkfifo "$V"
probe "results file a FIFO" "'$S' validate"
rm -f "$V"; mkdir "$V"
probe "results file a folder" "'$S' validate"
rmdir "$V"; echo old >"$V"; chmod 444 "$V"
probe "read-only results file" "'$S' validate"
rm -f "$V"
probe "sysinfo under taskset -c 0-1" "taskset -c 0-1 '$S' sysinfo | sed -n 's/^Processor: .*MHz/MHz/p; /allowed/p' >&2"

# Input that never ends, and sizes that make no sense: the chart.
export QT_QPA_PLATFORM=offscreen
"$S" benchmark --filter 'Pas_21_a$' --no-file >report.txt 2>/dev/null
for Input in /dev/zero /dev/urandom batch.fifo; do
  probe "chart: $Input (2 GB limit)" "ulimit -v 2000000; '$Chart' $Input chart.png"
done
truncate -s 300M sparse.txt
probe "chart: a 300 MB file" "'$Chart' sparse.txt chart.png"
for Size in "100000 100000" "-1 -1" "200 0"; do
  probe "chart: size $Size" "'$Chart' report.txt chart.png $Size"
done
probe "chart: output in a missing folder" "'$Chart' report.txt missing/chart.png"
probe "chart: output a folder" "mkdir -p f.png; '$Chart' report.txt f.png"
probe "chart: unknown image kind" "'$Chart' report.txt chart.xyz"

# Streams: the batch keeps no more than a line, and a reader that goes away.
probe "batch: endless, first 3 lines" "yes '41 41 1' | '$S' search --candidate Skavix_Ref_a --batch - | head -3 >&2; exit \${PIPESTATUS[1]}"
probe "batch: first line while input goes on" "(echo '41 41 1'; sleep 8) | '$S' search --candidate Skavix_Ref_a --batch - >batch.out & sleep 2; cat batch.out >&2; wait"
for C in list "verify --filter Ref --cases 100000" "validate --no-file --filter Pas" sysinfo; do
  probe "${C%% *} | reader gone" "'$S' $C | (exec 0<&-; sleep 1); exit \${PIPESTATUS[0]}"
done
probe "batch: endless | head -1" "yes '41 41 1' | '$S' search --candidate Skavix_Ref_a --batch - | head -1 >/dev/null; exit \${PIPESTATUS[1]}"

# Hang-ups and orphans.
for C in "validate --no-file" "benchmark --no-file" "search --candidate Skavix_Ref_a --batch - <batch.fifo"; do
  probe "SIGHUP: ${C%% *}" "(sleep 30 >batch.fifo &); '$S' $C & P=\$!; sleep 1.5; kill -HUP \$P; wait \$P"
done
mkdir -p tmp
probe "SIGHUP: cost, scratch left" "export TMPDIR=$D/tmp; '$S' cost --baselines >/dev/null & P=\$!; sleep 1.5; kill -HUP \$P; wait \$P; r=\$?; sleep 0.5; echo \"left: \$(ls tmp | tr '\\n' ' ')\" >&2; exit \$r"
probe "kill -9 of cost: orphans" "export TMPDIR=$D/tmp; '$S' cost --baselines >/dev/null & P=\$!; sleep 1.5; kill -9 \$P; sleep 0.5; O=\$(pgrep -f -- '[-]-callgrind-out-file=$D/tmp/' | tr '\\n' ' '); echo \"running: \${O:-none}; left: \$(ls tmp | tr '\\n' ' ')\" >&2; for Pid in \$O; do kill -9 \$Pid; done"
probe "cost after a killed cost" "export TMPDIR=$D/tmp; '$S' cost --filter Pas_21_a\$ >/dev/null; r=\$?; echo \"left: \$(ls tmp | tr '\\n' ' ')\" >&2; exit \$r"
rm -rf tmp

# A FIFO as --output: refused before the job, never waited on.
mkfifo out.fifo
probe "align-check --output FIFO" "'$S' align-check --output out.fifo"
probe "precise --output FIFO" "'$S' precise --filter Pas_21_a\$ --max-rounds 12 --output out.fifo"
probe "precise --output FIFO, SIGTERM" "'$S' precise --filter Pas_21_a\$ --max-rounds 12 --output out.fifo & P=\$!; sleep 6; kill -TERM \$P; wait \$P"

# --clear and -C meet a results-file name that is no plain file.
unattended() {  # KIND: prepares the validation file's name as KIND
  rm -rf "$V"; echo kept >target
  case $1 in
    link) ln -s target "$V" ;;
    fifo) mkfifo "$V" ;;
    device) mknod "$V" c 1 3 ;;
    read-only) echo old >"$V"; chmod 444 "$V" ;;
  esac
}
for Kind in link fifo device read-only; do
  unattended $Kind
  probe "validate --clear: $Kind" "'$S' validate --clear --filter Ref_a\$; r=\$?; echo \"\$(stat -c %F '$V' 2>&1); target: \$(cat target)\" >&2; exit \$r"
  unattended $Kind
  probe "SkavixBV -C -V: $Kind" "'$Window' -C -V; r=\$?; echo \"\$(stat -c %F '$V' 2>&1)\" >&2; exit \$r"
done
rm -rf "$V" target

# Options that make no sense (each bounded, so that one taken runs briefly).
R="--filter Ref_a\\$ --cases 10"
W="--filter Pas_21\\$ --max-rounds 3"
P="--filter Ref_a\\$ --max-rounds 12 --budget 5"
for C in "verify --seed -1 $R" "verify --seed 1180591620717411303424 $R" "sweep --seed -1 $W" \
    "precise --seed 1180591620717411303424 $P" "sweep --budget nan $W" "sweep --target nan $W" \
    "sweep --min-rounds 10 --max-rounds 3 --filter Pas_21\\$" "validate --no-file --filter ''" \
    "benchmark --no-file --filter ''" "verify --filter '' --cases 10" "search --filter '' a a 1" \
    "cost --filter ''" "sweep --filter '' --max-rounds 3" "precise --filter '' --max-rounds 12"; do
  probe "${C%% --filter Ref_a*}" "'$S' $C >/dev/null"
done

# A full disk: a 64 KiB tmpfs, filled. LONG=1 adds the whole Validate All of
# both programs (minutes each).
if mkdir -p "$Full" && mount -t tmpfs -o size=64k tmpfs "$Full" 2>/dev/null; then
  echo old >"$Full/o.txt"
  head -c 60000 /dev/zero >"$Full/filler" 2>/dev/null
  probe "--output on a full tmpfs" "cd '$Full' && '$S' align-check --output o.txt >/dev/null; r=\$?; echo \"o.txt: \$(cat o.txt)\" >&2; exit \$r"
  probe "SkavixBV --screenshot on a full tmpfs" "'$Window' --screenshot '$Full/shot.png'"
  if [ "${LONG:-0}" = 1 ]; then
    LIMIT=900 probe "validate on a full tmpfs" "cd '$Full' && '$S' validate >'$D/console.out'; r=\$?; echo \"stdout lines: \$(wc -l <'$D/console.out')\" >&2; exit \$r"
    LIMIT=900 probe "SkavixBV -V on a full tmpfs" "cd '$Full' && '$Window' -V >'$D/window.out'; r=\$?; echo \"stdout lines: \$(wc -l <'$D/window.out')\" >&2; exit \$r"
  fi
  umount "$Full"
else
  echo "full disk: no tmpfs could be mounted here (not root?)"
fi

database_probes
loaded_probes


# The window without anyone to see it.
LIMIT=4 probe "SkavixBV -X, offscreen set" "QT_QPA_PLATFORM=offscreen '$Window' -X"
LIMIT=4 probe "SkavixBV -X, no display" "unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY; '$Window' -X"
