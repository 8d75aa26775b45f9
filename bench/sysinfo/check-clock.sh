#!/usr/bin/env bash
# Checks the measured processor clock against the time-stamp-counter
# frequency the kernel reports, and that a second processor description
# reuses the first measurement (no measurable time, the same MHz text).
#   bench/sysinfo/check-clock.sh [BUILD_DIR]
# The kernel's figure comes from /sys/devices/system/cpu/cpu0/tsc_freq_khz
# when the kernel offers it, else from the "tsc: Detected/Refined ... MHz"
# boot message (dmesg or /var/log/kern.log), else from "cpu MHz" of
# /proc/cpuinfo (which on a constant-TSC processor is the TSC rate).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
[ -f "$build/src/sysinfo/libskavix_sysinfo.a" ] || bash scripts/build.sh "$build"
probe="$build/bench/sysinfo-clock-probe"
mkdir -p "$(dirname "$probe")"
g++ -std=c++20 -O2 -Isrc -I"$build/generated" bench/sysinfo/ClockProbe.cpp \
  "$build/src/sysinfo/libskavix_sysinfo.a" "$build/src/platform/libskavix_platform.a" \
  -pthread -o "$probe"
out="$("$probe")"
echo "$out"
field() { printf '%s\n' "$out" | awk -F'\t' -v k="$1" '$1 == k { print $2 }'; }

source_used="" kernel_khz=""
if [ -r /sys/devices/system/cpu/cpu0/tsc_freq_khz ]; then
  kernel_khz="$(cat /sys/devices/system/cpu/cpu0/tsc_freq_khz)"
  source_used="tsc_freq_khz"
fi
if [ -z "$kernel_khz" ]; then
  line="$( (dmesg 2>/dev/null; cat /var/log/kern.log 2>/dev/null) |
    grep -E 'tsc: (Refined TSC clocksource calibration|Detected) ' | tail -n 1 || true)"
  if [ -n "$line" ]; then
    mhz="$(printf '%s\n' "$line" | sed -E 's/.* ([0-9]+(\.[0-9]+)?) MHz.*/\1/')"
    kernel_khz="$(awk -v m="$mhz" 'BEGIN { printf "%.0f", m * 1000 }')"
    source_used="kernel log: ${line#*] }"
  fi
fi
if [ -z "$kernel_khz" ] && grep -qw constant_tsc /proc/cpuinfo; then
  mhz="$(awk -F': *' '/^cpu MHz/ { print $2; exit }' /proc/cpuinfo)"
  kernel_khz="$(awk -v m="$mhz" 'BEGIN { printf "%.0f", m * 1000 }')"
  source_used="/proc/cpuinfo cpu MHz"
fi
[ -n "$kernel_khz" ] || { echo "no TSC frequency from the kernel"; exit 2; }

status=0
measured_hz="$(field measured_hz)"
echo "kernel_tsc_khz	$kernel_khz	($source_used)"
awk -v m="$measured_hz" -v k="$kernel_khz" 'BEGIN {
  d = (m - k * 1000) / (k * 1000) * 100
  printf "deviation_percent\t%+.3f\n", d
  exit (d < -5 || d > 5) ? 1 : 0 }' || { echo "FAIL: measured clock off by more than 5%"; status=1; }

mhz_of() { printf '%s\n' "$1" | grep -oE '[0-9]+[.,][0-9] MHz'; }
first_mhz="$(mhz_of "$(field first_description)")"
second_mhz="$(mhz_of "$(field second_description)")"
[ "$first_mhz" = "$second_mhz" ] || { echo "FAIL: MHz differs: $first_mhz / $second_mhz"; status=1; }
# The first description busy-waits 0.75 s; the second must not measure again.
awk -v s="$(field second_seconds)" 'BEGIN { exit s < 0.05 ? 0 : 1 }' ||
  { echo "FAIL: second description took $(field second_seconds) s"; status=1; }
[ "$status" = 0 ] && echo "OK"
exit "$status"
