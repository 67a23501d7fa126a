#!/bin/bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
# Twice as many tests as cores: most of a test's time is spent waiting on
# its servers and peers, and the suite is made to hold at that load.
jobs=$(( $(nproc) * 2 ))
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 300 -j"$jobs"
