#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job unattended in the
# current directory: Validate All after deleting the old results files, then
# Benchmark All, with the console program skavix (no display needed). Both
# results files stay in the current directory; the reports are printed too.
# With arguments it starts the window, SkavixBV, with them instead (for
# example -B, or a plain word to just open the window).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$here" && bash scripts/install-deps.sh && bash scripts/build.sh build)
if [ "$#" -gt 0 ]; then exec "$here/build/src/app/SkavixBV" "$@"; fi
skavix="$here/build/src/cli/skavix"
status=0
"$skavix" validate --clear || status=$?
"$skavix" benchmark || { code=$?; [ "$status" -ne 0 ] || status=$code; }
exit "$status"
