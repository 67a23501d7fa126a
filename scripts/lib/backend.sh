# The back end's side of a lesson, from outside the clients: classroom
# messages published on the broker as another participant would send them,
# and a record of everything the classroom carries on the broker.
# Needs mosquitto_pub (mosquitto-clients) and the build's lessonry-mqttsub.

# The participant id the back end's messages come from.
BACKEND_SENDER=90001
BACKEND_SEQUENCE=0
WIRE_PID=""
WIRE_FILE=""
WIRE_RECORDER=""

# Publishes one classroom message of <type> with the JSON object <data> to
# the class's channel, or to one participant's peer topic when <peer uid>
# is given. QoS 1, as the clients send.
backend_publish() {
    local broker=$1 class_id=$2 type=$3 data=$4 peer=${5:-}
    local topic="tp/velmo/signal/channel/$class_id/message"
    [[ -z "$peer" ]] || topic="tp/velmo/signal/p2p/$peer/channel/$class_id"
    BACKEND_SEQUENCE=$((BACKEND_SEQUENCE + 1))
    local uuid
    uuid=$(cat /proc/sys/kernel/random/uuid)
    local message
    message=$(printf '{"data":%s,"sender":"%s","sequence":%d,"src":0,"type":%d,"uuid":"%s","version":2,"video_local_play_capability":0}' \
        "$data" "$BACKEND_SENDER" "$BACKEND_SEQUENCE" "$type" "$uuid")
    mosquitto_pub -h 127.0.0.1 -p "$broker" -q 1 -t "$topic" -m "$message"
}

# Records every classroom message on the broker, one "topic payload" line
# each, in <file> until wire_record_stop, with the lessonry-mqttsub of the
# build's <bin> folder.
wire_record_start() {
    local broker=$1 file=$2 bin=$3
    WIRE_FILE=$file
    WIRE_RECORDER="$bin/lessonry-mqttsub"
    : >"$WIRE_FILE"
    wire_record_resume "$broker"
}

# Records again into the same file after the broker was restarted (the
# recorder ends with the broker it listened to).
wire_record_resume() {
    local broker=$1
    wire_record_stop || return 1
    "$WIRE_RECORDER" -p "$broker" -q 1 -t 'tp/velmo/signal/#' >>"$WIRE_FILE" 2>/dev/null &
    WIRE_PID=$!
}

# Returns 1 (and says so) unless the recorder ended with status 0, by
# SIGTERM or when its broker went.
wire_record_stop() {
    local pid=$WIRE_PID
    WIRE_PID=""
    [[ -n "$pid" ]] || return 0
    kill "$pid" 2>/dev/null || true
    helper_status "$pid" "the broker traffic recorder"
}

# Prints how many recorded lines match every one of the extended regular
# expressions.
wire_count() {
    local lines
    lines=$(cat "$WIRE_FILE")
    local pattern
    for pattern in "$@"; do
        lines=$(grep -E -- "$pattern" <<<"$lines" || true)
    done
    if [[ -z "$lines" ]]; then
        echo 0
    else
        wc -l <<<"$lines"
    fi
}

# Waits up to <seconds> until at least <n> recorded lines match every one
# of the patterns; returns 1 when they did not come.
wire_wait() {
    local n=$1 seconds=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    while :; do
        (($(wire_count "$@") >= n)) && return 0
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

# A control call <method> <path> [<JSON body>] to the lesson service at
# <port>, with the run's control token: curl reads its header from the file
# service_start wrote, so the token is on no command line.
service_control() {
    local port=$1 method=$2 path=$3 body=${4-}
    local -a data=()
    [[ -n "$body" ]] && data=(--data "$body")
    curl -sf --max-time 10 -X "$method" -H @"${SERVICE_CONTROL_HEADERS:?the lesson service was started without its control calls}" \
        "${data[@]}" "http://127.0.0.1:$port$path"
}

# Prints the requests the lesson service at <port> has recorded (a JSON
# array, one line).
service_requests() {
    service_control "$1" GET /__control/requests
}

# Waits up to <seconds> until the lesson service at <port> has recorded the
# event <key> (e.g. "class/join") from the role's client; returns 1 when it
# did not come.
service_wait_event() {
    local port=$1 role=$2 key=$3 seconds=$4
    local deadline=$((SECONDS + seconds))
    # The events travel as JSON inside a form field, so their quotes come
    # escaped in the record.
    local record="\\\"key\\\":\\\"$key\\\",\\\"type\\\":\\\"win/$role/"
    while :; do
        service_requests "$port" | grep -qF -- "$record" && return 0
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
}
