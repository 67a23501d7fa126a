#!/bin/sh
# Runs one test executable in a world of its own: a fresh HOME and XDG
# folders, a fixed time zone, no display and a silent audio sink.
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lessonry-test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
# Stopped from outside (CTest's time limit), the test's group goes too.
test_pid=
watchdog_pid=
# Its sleep, then the watchdog (which, stopped before it started the sleep,
# starts none).
stop_watchdog() {
    [ -n "$watchdog_pid" ] || return 0
    pkill -P "$watchdog_pid" 2>/dev/null
    /bin/kill "$watchdog_pid" 2>/dev/null
}
trap '[ -n "$test_pid" ] && /bin/kill -s TERM -- "-$test_pid" 2>/dev/null; stop_watchdog; exit 143' INT TERM
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/tmp"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_DATA_HOME="$tmp/data"
export XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime"
# One GStreamer plugin registry for every test: with a fresh cache folder
# each test would scan all the system's plugins again first, which takes
# seconds on a loaded machine and eats into the tests' waits. GStreamer
# writes the file under a temporary name and renames it, so tests started
# side by side can share it.
export GST_REGISTRY="${GST_REGISTRY:-${TMPDIR:-/tmp}/lessonry-gst-registry-$(id -u).bin}"
# Restartable ports are claimed through files here, shared by every test.
export LESSONRY_TEST_PORTS_DIR="${LESSONRY_TEST_PORTS_DIR:-${TMPDIR:-/tmp}/lessonry-test-ports-$(id -u)}"
export TMPDIR="$tmp/tmp"
export TZ="America/Sao_Paulo"
export LANG=C.UTF-8
export QT_QPA_PLATFORM=offscreen
export QT_GSTREAMER_PLAYBIN_AUDIOSINK=fakeaudiosink
unset LESSONRY_SERVERS_INI
# The engine's synthetic camera, microphone and speaker are listed, so every
# road runs on a machine without devices; a test of the real client's lists
# unsets it.
export LESSONRY_SYNTHETIC_DEVICES=1
# The test runs in a process group of its own, and what it leaves behind
# goes with it: a broker or peer it started would otherwise outlive a test
# that ended at once (a checker's finding, a crash) and hold CTest's output
# pipe open until the time limit.
# A build of some targets only (run.sh builds the clients alone) leaves
# the other tests listed but not built: say so rather than fail obscurely.
case "$1" in
*/*)
    if [ ! -x "$1" ]; then
        echo "run-test.sh: $1 is not built; build it first: bash scripts/build.sh $(basename "$1")" >&2
        exit 1
    fi
    ;;
esac
setsid "$@" &
test_pid=$!
# Still running LESSONRY_TEST_STACKS_AFTER seconds on (set shortly before
# CTest's limit, which kills without a word), the test and what it started
# print the stacks of all their threads: a hang shows where it waits. The
# watchdog's sleep holds none of CTest's pipes, so one left behind for a
# moment as the watchdog ends does not keep CTest waiting.
if [ -n "${LESSONRY_TEST_STACKS_AFTER:-}" ] && command -v gdb >/dev/null 2>&1; then
    (
        sleep "$LESSONRY_TEST_STACKS_AFTER" </dev/null >/dev/null 2>&1 || exit 0
        for pid in $(pgrep -s "$test_pid"); do
            echo "== stacks of $pid: $(tr "\0" " " < /proc/$pid/cmdline 2>/dev/null | cut -c1-300)"
            gdb -p "$pid" -batch -nx -ex "thread apply all bt" </dev/null 2>&1 | grep -v "^\[New LWP"
        done >&2
    ) &
    watchdog_pid=$!
fi
wait "$test_pid"
status=$?
/bin/kill -s TERM -- "-$test_pid" 2>/dev/null
stop_watchdog
exit "$status"
