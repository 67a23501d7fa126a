#!/bin/bash
# The walks' X driving when things go wrong: an X server of its own that
# cannot start stops the walk (nothing is driven on a display someone else
# holds), a failed step leaves a picture of the screen as it was, and a
# client the accessibility bridge does not show is told apart from a
# widget that lost its name.
set -euo pipefail
source "$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/xdrive.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lessonry-xdrive.XXXXXX")
trap 'xd_stop_display; rm -rf "$work"' EXIT

# An Xvfb that ends at once, first on the path.
mkdir -p "$work/broken"
printf '#!/bin/sh\nexit 1\n' >"$work/broken/Xvfb"
chmod +x "$work/broken/Xvfb"
status=0
output=$(PATH="$work/broken:$PATH" DISPLAY=:4242 bash -c 'source "$1"; xd_start_xvfb 320x200; echo "display $DISPLAY"' \
    _ "$(dirname "$0")/../../scripts/lib/xdrive.sh" 2>&1) || status=$?
if ((status == 0)) || [[ "$output" != *"the X server (Xvfb) did not start"* ]] || [[ "$output" == *"display "* ]]; then
    echo "xdrivefail: a server that did not start went unnoticed (status $status): $output" >&2
    exit 1
fi

# A failed step on a real display: its picture is kept and named.
xd_start_xvfb 320x200
xd_set_shot_dir "$work/shots"
XD_REPORT="$work/report.txt"
status=0
(xd_fail "a step that did not come") 2>"$work/err.txt" || status=$?
picture="$work/shots/01-failed.png"
if ((status != 1)) || [[ ! -s "$picture" ]]; then
    echo "xdrivefail: no picture of the failure (status $status): $(cat "$work/err.txt")" >&2
    exit 1
fi
pngtopnm "$picture" >"$work/failed.ppm"
size=$(head -c 20 "$work/failed.ppm" | sed -n 2p)
if [[ "$size" != "320 200" ]]; then
    echo "xdrivefail: the failure's picture is not the screen ($size)" >&2
    exit 1
fi
if ! grep -q '^result: failed: a step that did not come$' "$XD_REPORT" ||
    ! grep -q '^picture of the failure: 01-failed.png$' "$XD_REPORT"; then
    echo "xdrivefail: the report does not name the failure and its picture: $(cat "$XD_REPORT")" >&2
    exit 1
fi
# The bridge is on only once its registry answers; a process it does not
# show is reported as such, and so is every name then reached by position.
xd_start_accessibility
if ! grep -q '^accessibility: on' "$XD_REPORT"; then
    echo "xdrivefail: the accessibility bridge did not come up: $(grep '^accessibility' "$XD_REPORT")" >&2
    exit 1
fi
status=0
XD_ATSPI_WINDOW_WAIT_S=1 xd_find_named $$ '.*' 'Anything' || status=$?
if ((status != 3)); then
    echo "xdrivefail: a process the bridge does not show was not told apart (status $status)" >&2
    exit 1
fi
printf 'reached "Login" by position (1,2): the bridge does not show the client\n' >>"$XD_REPORT"
missed=$(xd_report_missed_names "$XD_REPORT")
if [[ "$missed" != $'Login\n(some while the bridge did not show the client at all)' ]]; then
    echo "xdrivefail: the missed names do not say the bridge did not show the client: $missed" >&2
    exit 1
fi
echo "xdrivefail: passed"
