#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy and tests/.clang-tidy; every
# finding is an error) over the files given, or over every source file of
# src/, tests/ and bench/, SKAVIX_JOBS files at a time (default: all
# processors). Headers are checked through the files that include them.
#   scripts/tidy.sh [FILES...]
# clang does not know g++'s -fno-ipa-icf and -Wno-subobject-linkage, so a
# copy of the compile database without them is used, which names each source
# file of a unity build's batches with its batch's command. The fuzz target is
# not in the main build; it is checked with its own include folders.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${SKAVIX_JOBS:-$(nproc)}"
[ -f build/compile_commands.json ] || bash scripts/build.sh build
mkdir -p build/tidy
python3 - <<'PY'
import json, re
entries = json.load(open("build/compile_commands.json"))
real = []
for e in entries:
    for gcc_only in ("-fno-ipa-icf", "-Wno-subobject-linkage"):
        e["command"] = e["command"].replace(gcc_only, "")
    if "/Unity/unity_" not in e["file"]:
        real.append(e)
        continue
    # A batch of a unity build: each source file it includes, with its command.
    for source in re.findall(r'^#include "([^"]+)"$', open(e["file"]).read(), re.M):
        real.append(dict(e, file=source, command=e["command"].replace(e["file"], source)))
json.dump(real, open("build/tidy/compile_commands.json", "w"), indent=1)
PY
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files --cached --others --exclude-standard 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp')
fi
built=()
fuzz=()
for f in "${files[@]}"; do
  case "$f" in
    tests/fuzz/*) fuzz+=("$f") ;;
    *) built+=("$f") ;;
  esac
done
status=0
if [ "${#built[@]}" -gt 0 ]; then
  printf '%s\0' "${built[@]}" |
    xargs -0 -n 1 -P "$jobs" clang-tidy -p build/tidy --quiet 2>/dev/null || status=1
fi
for f in "${fuzz[@]}"; do
  clang-tidy --quiet "$f" -- -std=c++20 -Isrc -Itests -Ibuild/generated 2>/dev/null || status=1
done
if [ "$status" -ne 0 ]; then echo "clang-tidy: findings above" >&2; fi
exit "$status"
