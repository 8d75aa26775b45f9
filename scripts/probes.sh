#!/usr/bin/env bash
# Hostile-user probes of the programs: prints one line per probe with the
# exit code and what was seen. Usage: scripts/probes.sh [path/to/skavix]
# (default build/src/cli/skavix; SkavixChart and SkavixBV are taken from
# beside it or from ../app). Runs in a scratch folder; each probe has a time
# limit (10 s, LIMIT=N for one probe), so a hang shows as exit 137 (SIGKILL:
# a hung program may ignore SIGTERM). Run as root, it also mounts a 64 KiB
# tmpfs for the full-disk probes.
set -u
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

# The window without anyone to see it.
LIMIT=4 probe "SkavixBV -X, offscreen set" "QT_QPA_PLATFORM=offscreen '$Window' -X"
LIMIT=4 probe "SkavixBV -X, no display" "unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY; '$Window' -X"
