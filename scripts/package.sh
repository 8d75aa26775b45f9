#!/usr/bin/env bash
# Makes the Debian package from a build (scripts/build.sh first) and names it:
#   scripts/package.sh [BUILD_DIR]            the .deb, in BUILD_DIR/package
#   scripts/package.sh --check [BUILD_DIR]    then check it as a user would:
#     lintian (no errors), install it, run skavix --version and man -w skavix
#     from the installed files, build the example routine against the
#     installed header through pkg-config and through find_package(Skavix),
#     load both into skavix, and remove the package again (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
dir="${1:-build}"
cmake --build "$dir" -j "${SKAVIX_JOBS:-$(nproc)}" >/dev/null
log=$(mktemp)
cpack --config "$dir/CPackConfig.cmake" -B "$dir/package" >"$log" 2>&1 || {
  cat "$log" >&2
  exit 1
}
rm -f "$log"
deb=$(ls -t "$dir"/package/skavixbv_*.deb | head -1)
echo "package: $deb"
[ "$check" -eq 1 ] || exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "-- lintian"
# Warnings are shown; an error fails.
root=()
if [ "$(id -u)" -eq 0 ]; then root=(--allow-root); fi
lintian "${root[@]}" --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"
echo "-- install"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
  "$PWD/$deb" >/dev/null 2>"$dir/package/install.log" || {
  cat "$dir/package/install.log" >&2
  exit 1
}
scratch=$(mktemp -d /tmp/skavix-package-XXXXXX)
remove() {
  rm -rf "$scratch"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq skavixbv >/dev/null 2>&1
  if command -v skavix >/dev/null; then
    echo "skavix is still installed after the removal: $(command -v skavix)" >&2
    exit 1
  fi
  echo "-- removed"
}
trap remove EXIT
# The installed files only: a clean PATH, and nothing of the build tree.
installed() { env -i PATH=/usr/bin:/bin HOME="$scratch" "$@"; }
installed skavix --version
installed man -w skavix SkavixBV SkavixChart
installed test -f /usr/share/bash-completion/completions/skavix
echo "-- the example routine through pkg-config"
cp examples/routine/my_search.c examples/routine/my_search_slower.c examples/routine/CMakeLists.txt "$scratch"
installed pkg-config --modversion skavix
(cd "$scratch" && installed sh -c 'cc -O2 -shared -fPIC $(pkg-config --cflags skavix) my_search.c -o my_search.so')
echo "-- the example routine through find_package(Skavix)"
installed cmake -S "$scratch" -B "$scratch/build" -G Ninja >/dev/null
installed cmake --build "$scratch/build" >/dev/null
installed skavix list --load "$scratch/my_search.so" --load "slow=$scratch/build/my_search_slower.so" |
  grep -E '^(my_search|slow_my_search_slower)\b'
