#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job unattended in the
# current directory: Validate All after deleting the old results files, then
# Benchmark All, with the console program skavix (no display needed). Both
# results files stay in the current directory; the reports are printed too.
# With arguments it starts the window, SkavixBV, with them instead (for
# example -B, or a plain word to just open the window).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
step() { printf '\n==> %s\n' "$*" >&2; }

step "1/4 installing the build dependencies (apt-get; needs root or sudo)"
(cd "$here" && bash scripts/install-deps.sh)
step "2/4 building into $here/build"
(cd "$here" && bash scripts/build.sh build)
if [ "$#" -gt 0 ]; then
  step "starting the window: $here/build/src/app/SkavixBV $*"
  exec "$here/build/src/app/SkavixBV" "$@"
fi
skavix="$here/build/src/cli/skavix"
status=0
step "3/4 Validate All of the 73 candidates (a few minutes), after deleting the old results files in $PWD"
"$skavix" validate --clear || status=$?
step "4/4 Benchmark All of the 73 candidates (a few minutes; keep the machine otherwise idle)"
"$skavix" benchmark || { code=$?; [ "$status" -ne 0 ] || status=$code; }

step "done (exit code $status). The results files, one block appended by each job:"
info=$("$skavix" sysinfo)
validation=$(sed -n 's/^Validation file: //p' <<<"$info")
benchmark=$(sed -n 's/^Benchmark file: //p' <<<"$info")
for file in "$validation" "$benchmark"; do
  if [ -f "$file" ]; then
    printf '  %s\n' "$PWD/$file" >&2
  else
    printf '  %s (not written)\n' "$PWD/$file" >&2
  fi
done
printf 'Draw the benchmark as a chart with:\n  %s %q chart.png\n' \
  "$here/build/src/app/SkavixChart" "$benchmark" >&2
printf 'The console program it built (not installed; see the README to install it):\n  %s\n' \
  "$skavix" >&2
exit "$status"
