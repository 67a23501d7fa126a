#!/bin/bash
# janus_start of scripts/lib/services.sh: a port another program holds is
# passed over, and a port where something other than Janus answers is
# reported as a failure, never taken for Janus.
set -euo pipefail
lib="$(cd "$(dirname "$0")/../../scripts/lib" && pwd)"
source "$lib/services.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lessonry-janusstart.XXXXXX")
holder=""
cleanup() {
    local status=$?
    service_stop || status=1
    if [[ -n "$holder" ]]; then
        kill "$holder" 2>/dev/null || true
        helper_status "$holder" "the program holding a port" || status=1
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

fail() {
    echo "janusstart: $*" >&2
    exit 1
}

# An HTTP server that is not Janus: every request gets a JSON answer of its
# own. It listens on the port given (0: any free one), writes the port to
# the file given once it listens, and ends with status 0 on SIGTERM.
cat >"$work/other.py" <<'PY'
import http.server, os, signal, sys
class Answer(http.server.BaseHTTPRequestHandler):
    def answer(self):
        body = b'{"janus": "error", "note": "not a media server"}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_GET = answer
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.answer()
    def log_message(self, *args):
        pass
signal.signal(signal.SIGTERM, lambda *args: sys.exit(0))
server = http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Answer)
with open(sys.argv[2] + ".new", "w") as told:
    told.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".new", sys.argv[2])
server.serve_forever()
PY

# A port held by that server.
python3 "$work/other.py" 0 "$work/held.port" &
holder=$!
for _ in $(seq 100); do
    [[ -s "$work/held.port" ]] && break
    kill -0 "$holder" 2>/dev/null || fail "the program to hold a port did not start"
    sleep 0.1
done
held=$(cat "$work/held.port")
[[ -n "$held" ]] || fail "the program to hold a port did not listen"

# Only the held port to try: no Janus, and the reason said.
status=0
(JANUS_TRY_PORTS="$held" janus_start "$work/only-held") 2>"$work/only-held.err" || status=$?
((status == 1)) || fail "a held port was taken for Janus (status $status)"
grep -q "port $held is held by another program" "$work/only-held.err" ||
    fail "no word of the held port: $(cat "$work/only-held.err")"

# A port nobody listens on now, from the system's own free ones: a port
# picked at random may be another test's server's meanwhile.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The held port first, then free ones: Janus starts on another and answers
# as Janus.
free=()
for _ in 1 2 3 4 5; do
    free+=("$(free_port)")
done
JANUS_TRY_PORTS="$held ${free[*]}" janus_start "$work/held-first" 2>"$work/held-first.err" ||
    fail "Janus did not start past a held port: $(cat "$work/held-first.err")"
[[ -n "$JANUS_PORT" && "$JANUS_PORT" != "$held" ]] || fail "Janus was said to be on port $JANUS_PORT"
janus_answers "$JANUS_PORT" || fail "what runs on port $JANUS_PORT does not answer as Janus"
janus_answers "$held" && fail "the other program was taken for Janus"
service_stop || fail "Janus did not end with status 0"

# A port taken by another program just as Janus starts: a "janus" that
# serves that other program on the port of its configuration.
mkdir -p "$work/fake"
cat >"$work/fake/janus" <<SH
#!/bin/bash
while [[ \$# -gt 0 && "\$1" != -F ]]; do shift; done
port=\$(sed -n 's/^ *port = \\([0-9]*\\)\$/\\1/p' "\$2/janus.transport.http.jcfg")
exec python3 "$work/other.py" "\$port" "$work/fake.port"
SH
chmod +x "$work/fake/janus"
status=0
(PATH="$work/fake:$PATH" JANUS_TRY_PORTS="$(free_port)" janus_start "$work/other-answers") \
    2>"$work/other-answers.err" || status=$?
((status == 1)) || fail "another program's answer was taken for Janus (status $status)"
grep -q "what answers on port [0-9]* is not Janus" "$work/other-answers.err" ||
    fail "no word of the wrong answer: $(cat "$work/other-answers.err")"
[[ -s "$work/fake.port" ]] || fail "the stand-in for Janus never listened"
port_in_use "$(cat "$work/fake.port")" && fail "the program that was not Janus was left running"
echo "janusstart: passed"
