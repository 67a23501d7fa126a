# A process's wake-ups watched from outside: each thread's voluntary
# context switches (it slept and was woken; a forced switch is the
# scheduler taking the core away, not a wake-up), read from
# /proc/<pid>/task/*/status every half second.

# "<tid> <name> <voluntary switches>" for every thread now; a thread that
# ends while it is read is left out. Shell builtins only, so a reading
# costs little beside the watched process.
wakeups_snapshot() {
    local pid=$1 task name line switches
    for task in /proc/"$pid"/task/*; do
        { read -r name <"$task/comm"; } 2>/dev/null || continue
        switches=""
        { while read -r line; do
            case $line in voluntary_ctxt_switches:*) switches=${line##*[[:space:]]} ;; esac
        done <"$task/status"; } 2>/dev/null || continue
        if [[ -n "$switches" ]]; then echo "${task##*/} ${name// /_} $switches"; fi
    done
    return 0
}

# Watches pid for seconds and prints "<tid> <name> <wake-ups>" for every
# thread that woke, then "elapsed <seconds>" of the watch as it took. A
# thread that started meanwhile counts from 0, one that ended counts up to
# its last reading (at most half a second of it is lost): two snapshots
# alone would miss every thread that did not live through both.
wakeups_watch() {
    local pid=$1 seconds=$2 n start end line
    start=$EPOCHREALTIME
    for ((n = 0; n <= 2 * seconds; n++)); do
        while read -r line; do echo "$n $line"; done < <(wakeups_snapshot "$pid")
        ((n == 2 * seconds)) || sleep 0.5
    done | awk '
        { if (!($2 in last)) first[$2] = ($1 == 0 ? $4 : 0); name[$2] = $3; last[$2] = $4 }
        END { for (t in last) { d = last[t] - first[t]; if (d > 0) print t, name[t], d } }'
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "elapsed %.3f\n", b - a }'
}
