#!/bin/bash
# Runs every command line the README shows (the "$ " lines of its console
# blocks), in order, in a scratch folder that holds the clone's examples,
# include and docs, with skavix (and SkavixChart, when given) as the built
# programs.
# A line's exit code is 0 unless it ends with "# exit N" or "# exit N, M or K".
# Usage: run-readme-commands.sh README SOURCE_DIR SKAVIX [SKAVIXCHART]
set -u
Readme=$1 Source=$2 Skavix=$3 Chart=${4:-}
Scratch=$(mktemp -d)
trap 'rm -rf "$Scratch"' EXIT
mkdir "$Scratch/bin"
ln -s "$Skavix" "$Scratch/bin/skavix"
[ -n "$Chart" ] && ln -s "$Chart" "$Scratch/bin/SkavixChart"
ln -s "$Source/examples" "$Scratch/examples"
ln -s "$Source/include" "$Scratch/include"
ln -s "$Source/docs" "$Scratch/docs"
export PATH="$Scratch/bin:$PATH" QT_QPA_PLATFORM=offscreen
cd "$Scratch" || exit 2

Commands=()
while IFS= read -r Line; do Commands+=("$Line"); done < <(
  awk '/^```console$/ { inside = 1; next } /^```/ { inside = 0 } inside && /^\$ / { print substr($0, 3) }' "$Readme")
if [ ${#Commands[@]} -lt 10 ]; then
  echo "only ${#Commands[@]} commands found in $Readme's console blocks"
  exit 1
fi

Failed=0
for Command in "${Commands[@]}"; do
  Expected=0
  if [[ $Command =~ \#\ exit\ ([0-9, or]+)$ ]]; then
    Expected=$(tr -d ' ' <<<"${BASH_REMATCH[1]}" | sed 's/or/,/g')
  fi
  Program=${Command%% *}
  if [ "$Program" = SkavixChart ] && [ -z "$Chart" ]; then
    echo "skipped (no SkavixChart in this build): $Command"
    continue
  fi
  Output=$(bash -c "$Command" 2>&1 </dev/null)
  Code=$?
  if [[ ",$Expected," != *",$Code,"* ]]; then
    echo "FAILED: exit code $Code, the README's $Expected: $Command"
    head -c 2000 <<<"$Output"
    echo
    Failed=1
  else
    echo "ok ($Code): $Command"
  fi
done
exit $Failed
