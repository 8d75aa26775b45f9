#!/usr/bin/env bash
# Installs every Debian package that building, running and testing SkavixBV needs.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential g++ cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev qt6-svg-dev libqt6svg6 \
  libgl-dev libglx-dev libxkbcommon-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  libcli11-dev nlohmann-json3-dev libre2-dev \
  fonts-dejavu-core fontconfig \
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils \
  clang-format clang-tidy clang libclang-rt-dev python3 valgrind >/dev/null
