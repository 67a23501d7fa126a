#!/bin/sh
# Writes the resource file that gives ctest the cores this process may use
# (nproc follows taskset), one slot a core, for the tests that each take a
# core (tests/CMakeLists.txt).
set -eu
cores=$(nproc 2>/dev/null || echo 1)
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "all", "slots": %d}]}]}\n' \
    "$cores" >"$1.tmp"
mv "$1.tmp" "$1"
