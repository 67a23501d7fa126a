#!/bin/bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
# Twice the cores: the tests spend much of their time waiting on servers
# and clients (on two cores, one test a core kept them busy 58 % of the
# time), and the suite holds at that.
jobs=$(( $(nproc) * 2 ))
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 300 -j"$jobs"
