#!/bin/bash
# The demo's services as scripts/lib/services.sh starts them keep their
# secrets to the user who started them: the Janus admin key, the rooms'
# pins and the control token are on no process's command line and in no
# file another user may read (Janus's folder too, after a room was made
# and where an earlier run under a looser umask left it open), and the
# lesson service's control calls answer only the holder of the run's token.
#   servicesecrets.sh <bin folder>
set -euo pipefail
bin=$(cd "$1" && pwd)
lib="$(cd "$(dirname "$0")/../../scripts/lib" && pwd)"
source "$lib/services.sh"
source "$lib/backend.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lessonry-secrets.XXXXXX")
trap 'status=$?; service_stop || status=1; rm -rf "$work"; exit $status' EXIT

fail() {
    echo "servicesecrets: $*" >&2
    exit 1
}

# What an earlier run left, open to everyone.
umask 022
mkdir -p "$work/janus"
echo "an earlier run" >"$work/janus/janus.log"
chmod 755 "$work/janus"
chmod 644 "$work/janus/janus.log"

janus_start "$work" || fail "Janus did not start"
service_start "$bin" "$work/lesson-service.log" control || fail "the lesson service did not start"
api="http://127.0.0.1:$SERVICE_PORT"

# The student signs in and reads the class information: the service makes
# the class's room, which Janus writes with its pin and secret into its
# configuration.
curl -sf --max-time 10 -c "$work/cookies" --data "username=13800000001&password=$(printf student123 | md5sum | cut -c1-32)" \
    "$api/QXV1/PcStudents/login" >/dev/null || fail "the student could not sign in"
pin=$(curl -sf --max-time 10 -b "$work/cookies" "$api/QXV1/PcClass/classInfo?cid=10001" |
    sed -n 's/.*"media_key":"\([0-9a-f]*\)".*/\1/p')
[[ ${#pin} -eq 32 ]] || fail "no pin was handed out"
grep -q "$pin" "$work/janus/janus.plugin.videoroom.jcfg" || fail "Janus did not keep the room it was asked to make"

# No secret on any command line of the machine.
{
    cat "$JANUS_ADMIN_KEY_FILE"
    echo "$pin"
    sed -n 's/^X-Lessonry-Control: //p' "$SERVICE_CONTROL_HEADERS"
} >"$work/secrets"
[[ $(wc -l <"$work/secrets") -eq 3 ]] || fail "a secret could not be read by its own user"
# (grep -a: a command line's arguments are parted by NUL bytes.)
shown=$(grep -alFf "$work/secrets" /proc/[0-9]*/cmdline 2>/dev/null || true)
[[ -z "$shown" ]] || fail "a secret is on a command line: $(for f in $shown; do tr '\0' ' ' <"$f"; echo; done)"

# Janus's folder and everything in it, and the service's files, are the
# user's own alone; Janus's log holds no secret.
[[ $(stat -c %a "$work/janus") == 700 ]] || fail "Janus's folder is mode $(stat -c %a "$work/janus")"
open=$(find "$work/janus" -type f ! -perm 600)
[[ -z "$open" ]] || fail "files of Janus others may read: $open"
for file in "$work/lesson-service.log" "$SERVICE_CONTROL_HEADERS"; do
    [[ $(stat -c %a "$file") == 600 ]] || fail "$file is mode $(stat -c %a "$file")"
done
if grep -qFf "$work/secrets" "$work/janus/janus.log" "$work/janus/janus.out"; then
    fail "Janus's log holds a secret"
fi

# A control call without the token (or with a wrong one) is refused and
# changes nothing; with it, it works.
latest() {
    curl -sf --max-time 10 "$api/QXV1/Public/pcNewUpdate?source=12" | sed -n 's/.*"LatestVer":"\([^"]*\)".*/\1/p'
}
offer='{"offer":"installer"}'
for header in "" "X-Lessonry-Control: 0123456789abcdef0123456789abcdef"; do
    status=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' -H "$header" --data "$offer" "$api/__control/upgrade")
    [[ "$status" == 403 ]] || fail "a control call with \"$header\" got HTTP $status"
done
[[ $(latest) == 1.1.5.1 ]] || fail "a refused control call offered an upgrade"
service_control "$SERVICE_PORT" POST /__control/upgrade "$offer" >/dev/null || fail "the token's holder was refused"
[[ $(latest) == 1.1.5.10 ]] || fail "the token's holder could not offer an upgrade"
service_requests "$SERVICE_PORT" | grep -q pcNewUpdate || fail "the token's holder could not read the request log"
echo "servicesecrets: passed"
