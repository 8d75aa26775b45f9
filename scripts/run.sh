#!/usr/bin/env bash
# Installs what is needed, builds, and runs SkavixBV.
# Without arguments it runs the main job unattended in the current directory:
# Validate All after deleting the old results files, then Benchmark All; both
# results files stay in the current directory. With arguments it starts
# SkavixBV with them (for example -B, or a plain word to just open the window).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$here" && bash scripts/install-deps.sh && bash scripts/build.sh build)
program="$here/build/src/app/SkavixBV"
if [ "$#" -gt 0 ]; then exec "$program" "$@"; fi
"$program" -C -V
exec "$program" -B
