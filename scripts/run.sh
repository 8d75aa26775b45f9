#!/usr/bin/env bash
# Installs what is needed, builds, and starts SkavixBV (arguments are passed on).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$here" && bash scripts/install-deps.sh && bash scripts/build.sh build)
exec "$here/build/src/app/SkavixBV" "$@"
