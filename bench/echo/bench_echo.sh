#!/bin/bash
# The CPU a machine microphone's processing took as the RTC engine sent
# it: one canceller (webrtcdsp with gain control and noise suppression)
# for the first received feed only, against a canceller of echo alone for
# each further feed ahead of it, up to six. (The engine now runs one
# canceller over the mix of every feed: the one-canceller variants.) Each variant is the
# same GStreamer pipeline the engine runs, without the network: a live
# 48 kHz microphone in 10 ms pieces through the cancellers into a fake
# sink, and the received feeds' sound (tones, 10 ms pieces) through their
# echo probes into fake sinks that keep time, as a speaker would. A probe
# whose feed does not play is in no pipeline. The variants take turns, a
# round at a time, for <seconds> each; printed are the CPU seconds of each
# run and the ratios of now to before, for a 1:1 lesson (one feed plays)
# and for a class of seven (six play).
#
#   bench_echo [seconds, default 20] [rounds, default 3]
set -euo pipefail
seconds=${1:-20}
rounds=${2:-3}
[[ "$seconds" =~ ^[0-9]+$ && "$rounds" =~ ^[0-9]+$ && $seconds -gt 0 && $rounds -gt 0 ]] || {
    echo "usage: bench_echo [seconds] [rounds]" >&2
    exit 2
}
command -v gst-launch-1.0 >/dev/null || { echo "bench_echo: gst-launch-1.0 is missing" >&2; exit 1; }
gst-inspect-1.0 webrtcdsp >/dev/null 2>&1 || { echo "bench_echo: no webrtcdsp" >&2; exit 1; }
buffers=$((seconds * 100))
piece="samplesperbuffer=480 num-buffers=$buffers"

# cancellers playing: prints the process's user+system CPU seconds.
run() {
    local cancellers=$1 playing=$2 i description
    description="audiotestsrc is-live=true wave=pink-noise $piece ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
    for ((i = cancellers - 1; i > 0; --i)); do
        description+="webrtcdsp probe=p$i echo-cancel=true echo-suppression-level=high high-pass-filter=false "
        description+="gain-control=false noise-suppression=false delay-agnostic=true ! "
    done
    description+="webrtcdsp probe=p0 echo-cancel=true echo-suppression-level=high gain-control=true "
    description+="noise-suppression=true delay-agnostic=true ! fakesink sync=false "
    for ((i = 0; i < 6; ++i)); do
        if ((i < playing)); then
            description+="audiotestsrc is-live=true freq=$((440 + 110 * i)) $piece "
            description+="! audio/x-raw,format=S16LE,rate=48000,channels=2 ! webrtcechoprobe name=p$i ! fakesink sync=true "
        else
            description+="webrtcechoprobe name=p$i "
        fi
    done
    local out
    out=$( { /usr/bin/time -f '%U %S' gst-launch-1.0 -q $description >/dev/null; } 2>&1 | tail -1)
    awk '{ printf "%.2f", $1 + $2 }' <<<"$out"
}

declare -A total
variants=("1 1" "6 1" "1 6" "6 6")
printf '%-8s' round
for v in "${variants[@]}"; do
    set -- $v
    printf '%26s' "$1 canceller(s), $2 playing"
done
echo
for ((r = 1; r <= rounds; ++r)); do
    printf '%-8s' "$r"
    for v in "${variants[@]}"; do
        set -- $v
        cpu=$(run "$1" "$2")
        total[$v]=$(awk -v a="${total[$v]:-0}" -v b="$cpu" 'BEGIN { print a + b }')
        printf '%26s' "$cpu s"
    done
    echo
done
awk -v a="${total[1 1]}" -v b="${total[6 1]}" -v c="${total[1 6]}" -v d="${total[6 6]}" -v s="$((seconds * rounds))" 'BEGIN {
    printf "CPU per second of sound, before / now: 1:1 lesson %.3f / %.3f s (%.2fx), class of seven %.3f / %.3f s (%.2fx)\n",
        a / s, b / s, b / a, c / s, d / s, d / c
}'
