#!/usr/bin/env python3
"""Writes a sound of syllables: a tone in bursts of random length, phase
and level with silences of random length between them (the same every
time), 16-bit mono at 48 kHz, for a talker whose sound is not periodic.

    syllables.py FILE.wav SECONDS HZ
"""
import math
import random
import struct
import sys
import wave

RATE = 48000
# Each burst fades in and out over this many samples (no clicks).
RAMP = 96


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, seconds, hz = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    generator = random.Random(7)
    frames = bytearray()
    n = 0
    while n < seconds * RATE:
        on = int(generator.uniform(0.06, 0.2) * RATE)
        off = int(generator.uniform(0.03, 0.12) * RATE)
        phase = generator.uniform(0, 2 * math.pi)
        amplitude = 32767 * generator.uniform(0.15, 0.35)
        for i in range(on):
            ramp = min(1.0, i / RAMP, (on - i) / RAMP)
            frames += struct.pack('<h', int(amplitude * ramp * math.sin(phase + 2 * math.pi * hz * (n + i) / RATE)))
        frames += bytes(2 * off)
        n += on + off
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))
    return 0


if __name__ == '__main__':
    sys.exit(main())
