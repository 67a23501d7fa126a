#!/bin/bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
# One test a core. The tests spend much of their time waiting on servers
# and clients (on two cores that kept the cores busy 58 % of the time),
# but at twice the cores on two, the two lesson walks and a media
# recovery test, all started first, starved each other.
jobs=$(nproc)
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 300 -j"$jobs"
