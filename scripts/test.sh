#!/bin/bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
# Twice as many tests as cores: they spend much of their time waiting on
# servers and clients (at one a core on two cores, the cores were busy
# 58 % of the time). The heavy ones each take a core from a resource file
# (tests/CMakeLists.txt), so they never run more than one a core; it is
# written again here for the cores this run may use.
jobs=$(( 2 * $(nproc) ))
sh cmake/write-cores.sh "$BUILD_DIR/cores.json"
root=$(pwd)
cd "$BUILD_DIR"
status=0
ctest --output-on-failure --timeout 300 -j"$jobs" || status=$?
if [ "$status" -ne 0 ]; then
    echo "---- what the failed tests said last"
    bash "$root/scripts/lib/failed-checks.sh" .
fi
exit "$status"
