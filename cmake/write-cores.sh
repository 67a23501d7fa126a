#!/bin/sh
# Writes the resource file that gives ctest the cores this process may use
# (nproc follows taskset), one slot a core, for the tests that each take a
# core or two (tests/CMakeLists.txt).
set -eu
cores=$(nproc 2>/dev/null || echo 1)
# The media tests take two: on one core they still run, one at a time.
[ "$cores" -ge 2 ] || cores=2
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "all", "slots": %d}]}]}\n' \
    "$cores" >"$1.tmp"
mv "$1.tmp" "$1"
