#!/usr/bin/env python3
"""Measures how far a client's echo canceller takes a played tone down.

Records two sinks of one PulseAudio at once: the one the client plays
into (what its microphone, the sink's monitor, hears) and the one where a
far talker hears the client. In windows of 500 ms it measures the tone at
both by the Goertzel algorithm, in dB of full scale, and prints one line
per window. The echo counts as cancelled once four windows in a row lie
at least DOWN dB below the played tone; it passes when that came within
GOAL seconds and every later window stayed there (but for the stops
below). The played tone's level
is that of its upper quartile of windows: a busy machine leaves gaps in
what the client plays, which take windows down with them (and their echo
too), so a median would set the bound lower than the tone is.

Given a PID and STALL milliseconds, the client is stopped that long once
the echo has stayed down for SETTLED seconds (each window DOWN dB below
what was played in it), as a busy machine stops it now and then: its
speaker and microphone both fall silent and start again late. The echo
must then be DOWN dB below the played tone again within RECOVER seconds
after the stop and stay there until the next stop. Given also FALTERS
(milliseconds, comma separated), the client is then stopped for each of
them in turn, one every 3 s, over and over: its own playback falters
(the sound server's buffer runs dry and the sink starts again where it
finds itself), as on a machine too busy to feed it. With stops, the
windows are judged in stretches (from when the echo was first down until
the first stop, and from RECOVER seconds after each stop until the next)
by how many there were: the echo may come back in no more than one in
BACK_AT_MOST of them (the canceller lost the echo in some, never in most,
with one busy loop a core); without, every window is. The loudest 100 ms
of echo from 300 ms after each stop on is printed too, not judged.

    echolevel.py SERVER PLAYED_SINK HEARD_SINK HZ SECONDS GOAL DOWN [PID STALL [FALTERS]]
        exits 0 when it passed, 1 (with every window printed) when not,
        2 when a sink cannot be recorded or the tone was not played.
"""
import math
import os
import signal
import statistics
import struct
import subprocess
import sys
import time

RATE = 16000
WINDOW = RATE // 2
WINDOW_SECONDS = WINDOW / RATE
# A burst of echo lasts 100 to 300 ms: a window of 500 ms takes it down
# with the silence around it, one of 100 ms does not.
FINE = RATE // 10
FINE_SECONDS = FINE / RATE
# parec's latency: what it hands on was recorded this long before.
RECORDED_BEFORE = 0.05
IN_A_ROW = 4
# Below this the tone is not played at all.
PLAYED_DB = -40.0
SILENT_DB = -120.0
SETTLED = 4.0
RECOVER = 1.0
# Between the starts of two falters.
FALTER_EVERY = 3.0
# The stretches in which the echo may come back: one in this many.
BACK_AT_MOST = 3


def level_db(samples, hz):
    """The tone's amplitude in the window, in dB of full scale."""
    coefficient = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s0 = x + coefficient * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    amplitude = 2 * math.sqrt(max(power, 0.0)) / len(samples) / 32768.0
    return 20 * math.log10(amplitude) if amplitude > 0 else SILENT_DB


def recorder(server, sink):
    return subprocess.Popen(
        ['parec', '--server', server, '--device', sink + '.monitor', '--format=s16le', '--rate=%d' % RATE,
         '--channels=1', '--latency-msec=50', '--raw'],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def stop(pid, ms, window):
    """Stops the process ms milliseconds; the windows excused for it, from
    the one it falls in until RECOVER seconds after it."""
    os.kill(pid, signal.SIGSTOP)
    # The stop itself lasts this long: a fault made, not a wait for
    # something to happen.
    time.sleep(ms / 1000)
    os.kill(pid, signal.SIGCONT)
    return range(window, window + math.ceil((ms / 1000 + RECOVER) / WINDOW_SECONDS))


def main():
    if len(sys.argv) not in (8, 10, 11):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    server, played_sink, heard_sink = sys.argv[1:4]
    hz, seconds, goal, down = (float(v) for v in sys.argv[4:8])
    pid, stall_ms = (int(v) for v in sys.argv[8:10]) if len(sys.argv) >= 10 else (0, 0)
    falters = [int(v) for v in sys.argv[10].split(',') if int(v) > 0] if len(sys.argv) >= 11 else []
    recorders = [recorder(server, played_sink), recorder(server, heard_sink)]
    played, heard = [], []
    heard_fine = []
    # Each stop made: its length and the windows excused for it.
    stops = []
    falters_made = 0
    # Without the one stop, the falters start once the echo settled.
    next_falter = None
    settled = int(SETTLED / WINDOW_SECONDS)
    try:
        while len(played) * WINDOW_SECONDS < seconds:
            windows = [r.stdout.read(WINDOW * 2) for r in recorders]
            if any(len(w) < WINDOW * 2 for w in windows):
                break
            played.append(level_db(struct.unpack('<%dh' % WINDOW, windows[0]), hz))
            heard.append(level_db(struct.unpack('<%dh' % WINDOW, windows[1]), hz))
            samples = struct.unpack('<%dh' % WINDOW, windows[1])
            heard_fine.extend(level_db(samples[i:i + FINE], hz) for i in range(0, WINDOW, FINE))
            if (pid and next_falter is None and len(heard) >= settled
                    and all(h <= p - down for p, h in zip(played[-settled:], heard[-settled:]))):
                next_falter = len(heard)
                if stall_ms > 0:
                    stops.append((stall_ms, stop(pid, stall_ms, len(heard))))
                    print('echolevel: the client stopped for %d ms after %.1f s'
                          % (stall_ms, len(heard) * WINDOW_SECONDS))
                    next_falter = stops[-1][1].stop + 2
            elif falters and next_falter is not None and len(heard) >= next_falter:
                ms = falters[falters_made % len(falters)]
                falters_made += 1
                stops.append((ms, stop(pid, ms, len(heard))))
                print('echolevel: the client stopped for %d ms after %.1f s' % (ms, len(heard) * WINDOW_SECONDS))
                next_falter = len(heard) + int(FALTER_EVERY / WINDOW_SECONDS)
    finally:
        for r in recorders:
            r.terminate()
            r.communicate()
    if len(played) * WINDOW_SECONDS < seconds:
        print('echolevel: cannot record %s and %s for %g s' % (played_sink, heard_sink, seconds), file=sys.stderr)
        return 2
    reference = statistics.quantiles(played, n=4)[2]
    bound = reference - down
    excused = set(i for _, windows in stops for i in windows)
    for i, (p, h) in enumerate(zip(played, heard)):
        print('echolevel: %5.1f s  played %6.1f dB  echo %6.1f dB  (%5.1f down)%s'
              % ((i + 1) * WINDOW_SECONDS, p, h, p - h, '  (a stop)' if i in excused else ''))
    if reference < PLAYED_DB:
        print('echolevel: the %g Hz tone is not played (%.1f dB of full scale)' % (hz, reference), file=sys.stderr)
        return 2
    reached = None
    for i in range(len(heard) - IN_A_ROW + 1):
        if all(h <= bound for h in heard[i:i + IN_A_ROW]):
            reached = i
            break
    if reached is None:
        print('echolevel: FAILED: the echo never stayed %g dB below the played tone (%.1f dB) for %g s'
              % (down, reference, IN_A_ROW * WINDOW_SECONDS), file=sys.stderr)
        return 1
    if (stall_ms > 0 or falters) and not stops:
        print('echolevel: FAILED: the echo never stayed %g dB down for %g s, the client was not stopped'
              % (down, SETTLED), file=sys.stderr)
        return 1
    after = (reached + IN_A_ROW) * WINDOW_SECONDS
    judged = [h for i, h in enumerate(heard) if i >= reached and i not in excused]
    worst = max(judged)
    # The stretches judged: from when the echo was first down until the
    # first stop, and after each stop until the next, the echo the
    # canceller let through once it had had RECOVER seconds to follow what
    # was played.
    first = heard[reached:stops[0][1].start if stops else len(heard)]
    stretches = [first] if first else []
    if first:
        print('echolevel: until the first stop the echo at most %.1f dB (%.1f down)'
              % (max(first), reference - max(first)))
    for n, (ms, windows) in enumerate(stops):
        until = stops[n + 1][1].start if n + 1 < len(stops) else len(heard)
        since = heard[windows.stop:until]
        if since:
            stretches.append(since)
            print('echolevel: after the %d ms stop at %.1f s the echo at most %.1f dB (%.1f down)'
                  % (ms, windows.start * WINDOW_SECONDS, max(since), reference - max(since)))
    back = sum(max(stretch) > bound for stretch in stretches)
    # After each stop, from 300 ms after the client plays again until the
    # next stop: the loudest 100 ms of echo (told, not judged).
    bursts = 0
    for n, (ms, windows) in enumerate(stops):
        resumed = windows.start * WINDOW_SECONDS + RECORDED_BEFORE + ms / 1000
        start = math.ceil((resumed + 0.3) / FINE_SECONDS)
        until = stops[n + 1][1].start * WINDOW_SECONDS if n + 1 < len(stops) else len(heard) * WINDOW_SECONDS
        fine = heard_fine[start:int(until / FINE_SECONDS)]
        if fine:
            loudest = max(range(len(fine)), key=lambda i: fine[i])
            bursts += fine[loudest] > bound
            print('echolevel: from 300 ms after the %d ms stop at %.1f s the echo at most %.1f dB down in 100 ms '
                  '(%.1f s after the stop)' % (ms, windows.start * WINDOW_SECONDS, reference - fine[loudest],
                                               (start + loudest) * FINE_SECONDS - resumed))
    print('echolevel: played %.1f dB; %g dB down after %.1f s; from then on the echo at most %.1f dB (%.1f down), '
          'median %.1f dB (%.1f down); back over the bound in %d of %d stretches (in 100 ms from 300 ms after a '
          'stop: after %d of %d)' % (reference, down, after, worst, reference - worst, statistics.median(judged),
                                     reference - statistics.median(judged), back, len(stretches), bursts, len(stops)))
    if after > goal:
        print('echolevel: FAILED: %g dB down only after %.1f s (goal %g s)' % (down, after, goal), file=sys.stderr)
        return 1
    # A canceller that follows what is played holds the echo down through
    # most stretches; now and then it loses it for a moment (at the start,
    # or more than RECOVER seconds after a stop).
    if back > len(stretches) // BACK_AT_MOST:
        print('echolevel: FAILED: the echo came back over %g dB down in %d of %d stretches'
              % (down, back, len(stretches)), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
