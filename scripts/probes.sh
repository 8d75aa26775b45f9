#!/usr/bin/env bash
# Hostile-user probes of the console program: prints one line per probe with
# the exit code and what was seen. Usage: scripts/probes.sh [path/to/skavix]
# (default build/src/cli/skavix). Runs in a scratch folder; each probe has a
# time limit, so a hang shows as exit 137 (SIGKILL: a hung program may ignore SIGTERM).
set -u
S=$(realpath "${1:-build/src/cli/skavix}")
D=$(mktemp -d)
trap 'rm -rf "$D"' EXIT
cd "$D"
probe() {  # NAME COMMAND...: runs the command under a 10 s limit
  local Name=$1; shift
  local Start=$(date +%s.%N)
  timeout -s KILL 10 bash -c "$*" >out 2>err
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
