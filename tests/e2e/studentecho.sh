#!/bin/bash
# The real student client's echo canceller on a busy machine. The student's
# only microphone is its speaker's monitor (a private PulseAudio), so
# everything it plays comes straight back into what it sends; a teacher
# from outside (helper_rtcpeer as the class's teacher, in the class's media
# room) speaks a tone in syllables into a microphone of its own and hears
# the student on a sink of its own. A sound that comes and goes, not one
# steady tone: a canceller told the played sound off by tens of ms still
# takes a steady tone's echo out (it repeats every few ms), not this. While
# busy loops keep every core of the machine busy, the tone must come back
# to the teacher 20 dB or more below what the student plays within 10 s of
# being played, and stay there; once it has stayed there for a while the
# student's client is stopped for half a second, as a busy machine stops
# a process now and then, and the echo must be as far down again within a
# second after the stop and stay there. Then the client is stopped again
# and again for 100 to 400 ms, so its own playback falters as on a machine
# too busy to feed its speaker, and the echo must be down from a second
# after most of them until the next (echolevel.py judges these stretches,
# and the one before the first stop, by their number: the canceller lost
# the echo in a few of them in a lesson, never in most). A voice in the student's room (a tone the client does not
# play) must still reach the teacher.
#   studentecho.sh <bin folder>
# Environment: ECHO_LOAD, the busy loops (default: one per core);
# ECHO_SECONDS, how long the echo is measured (default 60: some twenty
# stops);
# ECHO_STALL_MS, how long the student's client is stopped (default 500; 0
# not at all); ECHO_FALTER_MS, how long the student's client is stopped
# each time after that, one stop every 3 s, the lengths comma separated
# and taken in turn (default 100,200,300,400; 0 not at all);
# ECHO_SYLLABLES=0, the teacher sends its synthetic steady tone instead
# (default 1: syllables of random length, phase and level);
# ECHO_CLIENT_ENV, more NAME=value words for the client's environment
# (GST_DEBUG and GST_DEBUG_FILE, say). A failed run keeps the student's
# logs and the measurement in ./studentecho-failed.
set -euo pipefail
bin=$(cd "$1" && pwd)
here="$(cd "$(dirname "$0")" && pwd)"
scripts="$(cd "$here/../../scripts" && pwd)"
source "$scripts/lib/services.sh"
source "$scripts/lib/xdrive.sh"
source "$scripts/lib/client.sh"
source "$scripts/lib/sound.sh"

tone=440
room_voice=1000
goal_seconds=10
down_db=20
measure_seconds=${ECHO_SECONDS:-60}
loops=${ECHO_LOAD:-$(nproc)}
stall_ms=${ECHO_STALL_MS:-500}
falter_ms=${ECHO_FALTER_MS:-100,200,300,400}
ear=lessonry_student_ear
teacher_ear=lessonry_teacher_ear
microphone=lessonry_echo_mic
voice=lessonry_teacher_voice
voice_microphone=lessonry_teacher_mic
syllables=${ECHO_SYLLABLES:-1}
[[ "$syllables" == 1 ]] || syllables=""

out=$(mktemp -d "${TMPDIR:-/tmp}/lessonry-echo.XXXXXX")
profile=$out/student/profile
student_pid=""
teacher_pid=""
voice_pid=""
load_pids=()

# Ends the load, the teacher and the student (each must end by its own
# means with status 0; a busy loop by our SIGTERM) and the services.
finish() {
    local status=$? pid code
    stop_load || status=1
    # Not left stopped by a measurement cut short.
    [[ -z "$student_pid" ]] || kill -CONT "$student_pid" 2>/dev/null || true
    if [[ -n "$voice_pid" ]]; then
        kill "$voice_pid" 2>/dev/null || true
        code=0
        wait "$voice_pid" 2>/dev/null || code=$?
        # Ended by our SIGTERM, or done with the file.
        if ((code != 0 && code != 143)); then
            echo "studentecho: FAILED: the teacher's syllables (paplay) ended with status $code" >&2
            status=1
        fi
    fi
    if [[ -n "$teacher_pid" ]]; then
        echo quit >&"${teacher[1]}" 2>/dev/null || true
        code=0
        wait "$teacher_pid" 2>/dev/null || code=$?
        if ((code != 0)); then
            echo "studentecho: FAILED: the teacher (helper_rtcpeer) ended with status $code" >&2
            status=1
        fi
    fi
    if [[ -n "$student_pid" ]]; then
        kill "$student_pid" 2>/dev/null || true
        code=0
        wait "$student_pid" 2>/dev/null || code=$?
        if ((code != 0)); then
            echo "studentecho: FAILED: the student's client ended with status $code" >&2
            status=1
        fi
    fi
    if ((status != 0)); then
        # The logs of a failed run outlive its folder.
        kept="$PWD/studentecho-failed"
        rm -rf "$kept"
        mkdir -p "$kept"
        cp -r "$profile/data/lessonry-student/log" "$kept/student-log" 2>/dev/null || true
        cp "$out/teacher.txt" "$out/measured.txt" "$kept/" 2>/dev/null || true
        echo "studentecho: the student's logs and the teacher's output: $kept" >&2
        engine=$(engine_log)
        if [[ -n "$engine" ]]; then
            echo "studentecho: the end of the student's engine log ($engine):" >&2
            tail -n 40 "$engine" | cut -c1-300 >&2
        fi
    fi
    sound_stop
    xd_stop_display
    service_stop || status=1
    rm -rf "$out"
    exit "$status"
}
trap finish EXIT

# One busy loop a core, each bounded in time (it ends by itself 300 s
# after the measurement would, should this script be killed before it
# stops them; a 300 s bound alone ended them in a long lesson's middle).
start_load() {
    local i
    for ((i = 0; i < loops; i++)); do
        timeout $((measure_seconds + 300)) sh -c 'while :; do :; done' &
        load_pids+=($!)
    done
    xd_note "load: $loops busy loops on $(nproc) cores"
}

# Each loop must still run (it was not cut short) and end by our SIGTERM.
stop_load() {
    local pid code failed=0
    ((${#load_pids[@]})) || return 0
    for pid in "${load_pids[@]}"; do
        kill -0 "$pid" 2>/dev/null || { echo "studentecho: a busy loop ended early" >&2; failed=1; }
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${load_pids[@]}"; do
        code=0
        wait "$pid" 2>/dev/null || code=$?
        # timeout passes the signal on and ends with 124 or the loop's 143.
        if ((code != 143 && code != 124)); then
            echo "studentecho: a busy loop ended with status $code" >&2
            failed=1
        fi
    done
    load_pids=()
    xd_note "load: ended, $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
    return $failed
}

# The student's engine log (GStreamer's warnings among its lines).
engine_log() {
    ls -t "$profile"/data/lessonry-student/log/agora_*.log 2>/dev/null | head -n 1 || true
}

# Waits up to <seconds> for a line of the teacher's output starting with
# <prefix>.
teacher_says() {
    local prefix=$1 seconds=$2 deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        grep -q -- "^$prefix" "$out/teacher.txt" 2>/dev/null && return 0
        sleep 0.2
    done
    return 1
}

janus_start "$out" || xd_fail "no Janus"
service_start "$bin" "$out/lesson-service.log" || xd_fail "no lesson service"
broker_start "$out" || xd_fail "no broker"
servers=$out/servers.ini
service_write_servers_ini "$servers" "$SERVICE_PORT" "$BROKER_PORT" "$JANUS_PORT"

# The student's speaker, its monitor remapped as the only machine
# microphone, and the teacher's ear, all on one private server.
sinks=("$ear" "$teacher_ear")
[[ -z "$syllables" ]] || sinks+=("$voice")
sound_start "$out" "${sinks[@]}" || xd_fail "no sound server"
if [[ -n "$syllables" ]]; then
    python3 "$here/syllables.py" "$out/syllables.wav" "$((measure_seconds + 120))" "$tone" ||
        xd_fail "the syllables cannot be written"
    pactl --server "$SOUND_SERVER" load-module module-remap-source master="$voice.monitor" \
        source_name="$voice_microphone" source_properties=device.description=Voice >/dev/null ||
        xd_fail "the teacher's microphone cannot be made"
fi
pactl --server "$SOUND_SERVER" load-module module-remap-source master="$ear.monitor" source_name="$microphone" \
    source_properties=device.description=Echo >/dev/null || xd_fail "the echo microphone cannot be made"
pactl --server "$SOUND_SERVER" set-default-sink "$ear"
pactl --server "$SOUND_SERVER" set-default-source "$microphone"

export XD_BY_POSITION=1
xd_set_shot_dir "$out/screenshots"
xd_start_display 1280x800
client_new_profile student "$profile"
client_set_speaker student "$profile" "$ear"
sed -i "s/^MyMic=.*/MyMic=Echo/" "$profile/data/lessonry-student/config/newDeviceConfig.ini"
CLIENT_ENV=(PULSE_SERVER="$SOUND_SERVER" ${ECHO_CLIENT_ENV:-})
client_start student "$bin" "$profile" "$servers" "$out/student-output.txt"
student_pid=$CLIENT_PID
client_sign_in student "$student_pid"
client_enter_first_lesson student "$student_pid" "$CLIENT_COURSE_WINDOW"
channel=""
deadline=$((SECONDS + 60))
while [[ -z "$channel" ]] && ((SECONDS < deadline)); do
    sleep 0.2
    channel=$(cat "$profile"/data/lessonry-student/log/velmo_*[0-9].log 2>/dev/null |
        grep -o 'videoTxt join success,channel:[^,]*' | head -n 1 | cut -d: -f2 || true)
done
[[ -n "$channel" ]] || xd_fail "the student did not join the video channel"
xd_note "the student joined the video channel $channel"

start_load
# The class's teacher, from outside, with the room's pin as the lesson
# service makes it.
pin=$(printf '%s\npin\n%s' "$(cat "$JANUS_ADMIN_KEY_FILE")" "$channel" | sha256sum | cut -c1-32)
teacher_sound=(--tone "$tone")
[[ -z "$syllables" ]] || teacher_sound=(--tone 0 --microphone "$voice_microphone")
coproc teacher {
    PULSE_SERVER="$SOUND_SERVER" exec "$bin/helper_rtcpeer" --port "$BROKER_PORT" --uid 30001 \
        --app-id 3b7e0c5d9a2f48e6b1c4d7f0a5e9c2b8 --janus "http://127.0.0.1:$JANUS_PORT/janus" \
        "${teacher_sound[@]}" --speaker "$teacher_ear" >"$out/teacher.txt" 2>&1
}
teacher_pid=$teacher_PID
teacher_says ready 30 || xd_fail "the teacher's helper did not start"
# Its tone as it is: a steady level for the echo to be judged against.
echo "process-tone 0" >&"${teacher[1]}"
teacher_says process-tone-result 10 || xd_fail "the teacher's helper did not take its tone as it is"
echo "joinkey $pin $channel" >&"${teacher[1]}"
teacher_says joined 60 || xd_fail "the teacher did not join $channel"
if [[ -n "$syllables" ]]; then
    echo "microphone $voice_microphone" >&"${teacher[1]}"
    teacher_says "microphone-result 0" 10 || xd_fail "the teacher's helper did not take its microphone"
    paplay --server "$SOUND_SERVER" --device "$voice" "$out/syllables.wav" &
    voice_pid=$!
fi
# The echo path is up once the student plays the teacher's tone.
sound_hears "$ear" "$tone" 60 || xd_fail "the student does not play the teacher's $tone Hz"
# A busy machine stops a process now and then for a while: the student's
# speaker falls silent and plays on late, and its microphone falls behind
# the clock and then hands on at once what the sound server kept for it
# (its stamps then run ahead of its sound). The stop brings both about in
# every lesson; echolevel.py stops the client once the echo is held down.
# Then it stops the client again and again for shorter whiles: each time
# the sound server's buffer runs dry, the speaker falls silent and its
# sink starts again where it finds itself, and the canceller must follow
# what the speaker really played, not what it was handed.
xd_note "the student plays the teacher's tone; the echo is measured for $measure_seconds s"
measured=0
python3 "$here/echolevel.py" "$SOUND_SERVER" "$ear" "$teacher_ear" "$tone" "$measure_seconds" "$goal_seconds" \
    "$down_db" "$student_pid" "$stall_ms" "$falter_ms" >"$out/measured.txt" || measured=$?
cat "$out/measured.txt"
stop_load || measured=1
overruns=$(grep -c "Can't record audio fast enough" "$(engine_log)" || true)
xd_note "the student's engine log: $overruns microphone overruns"
((measured == 0)) || exit 1

# Someone speaking in the student's room is not echo: the teacher hears it.
index=$(pactl --server "$SOUND_SERVER" load-module module-sine sink="$ear" frequency="$room_voice")
sound_hears "$teacher_ear" "$room_voice" 20 || xd_fail "a voice in the student's room does not reach the teacher"
pactl --server "$SOUND_SERVER" unload-module "$index"
xd_note "the student's room is heard at the teacher"
