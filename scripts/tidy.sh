#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's sources.
# clang does not know g++'s -fno-ipa-icf, so a copy of the compile database
# without it is used.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || bash scripts/build.sh build
mkdir -p build/tidy
python3 - <<'PY'
import json
entries = json.load(open("build/compile_commands.json"))
for e in entries:
    e["command"] = e["command"].replace("-fno-ipa-icf", "")
json.dump(entries, open("build/tidy/compile_commands.json", "w"), indent=1)
PY
files=$(git ls-files 'src/*.cpp' "$@")
status=0
for f in $files; do
  clang-tidy -p build/tidy --quiet "$f" 2>/dev/null | grep -E 'warning:|error:' && status=1 || true
done
exit $status
