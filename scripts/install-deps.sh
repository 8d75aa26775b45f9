#!/usr/bin/env bash
# Installs every Debian package that building, running and testing SkavixBV needs.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# The postgresql package starts a server of its own unless told not to make
# one; the tests start theirs in a scratch folder (scripts/with-postgres.sh).
if ! dpkg -s postgresql >/dev/null 2>&1; then
  $SUDO mkdir -p /etc/postgresql-common
  echo "create_main_cluster = false" | $SUDO tee /etc/postgresql-common/createcluster.conf >/dev/null
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential g++ cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev qt6-svg-dev libqt6svg6 \
  libgl-dev libglx-dev libxkbcommon-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  libcli11-dev nlohmann-json3-dev libre2-dev \
  fonts-dejavu-core fontconfig \
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils \
  clang-format clang-tidy clang libclang-rt-dev python3 valgrind \
  libsqlite3-dev libpq-dev libssl-dev postgresql chromium \
  lintian man-db >/dev/null
