#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compares the exports of scripts/ardour/session.lua's tracks (32-bit WAV files in DIR).

  compare.py DIR

- The LV2 and the VST3 at their defaults give the same samples.
- Processed, they differ from the dry track but keep about its level (0.96 times it).
- Bypassed by Ardour, each is the dry track exactly, from the first sample: the plug-in
  delays its bypassed signal by the latency it reports, Ardour compensates that latency,
  and a plug-in bypassed when it is prepared plays dry from its first block. (Every track
  monitors disk only, so while the exporter loads the session the plug-ins hear silence:
  each export starts them from the same state.)
"""
import math
import struct
import sys
import wave


def read(path):
    with wave.open(path) as w:
        n, channels = w.getnframes(), w.getnchannels()
        assert w.getsampwidth() == 4, path + " is not a 32-bit file"
        values = struct.unpack("<%di" % (n * channels), w.readframes(n))
    return [values[c::channels] for c in range(channels)]


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / max(1, len(samples)))


folder = sys.argv[1]
tracks = {t: read("%s/%s.wav" % (folder, t)) for t in ("dry", "lv2", "vst3", "lv2_bypassed", "vst3_bypassed")}
skip = 4800
failures = []


def check(ok, what):
    print(("ok:   " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


dry = tracks["dry"]
check(rms(dry[0][skip:]) > 1e6, "the dry track recorded the noise")
check(tracks["lv2"] == tracks["vst3"], "LV2 and VST3 give the same samples at their defaults")
ratio = rms(tracks["lv2"][0][skip:]) / rms(dry[0][skip:])
check(tracks["lv2"][0][skip:] != dry[0][skip:] and 0.9 < ratio < 1.0,
      "processed, TORKA differs from the dry track and keeps its level (ratio %.3f)" % ratio)
for t in ("lv2_bypassed", "vst3_bypassed"):
    same = all(tracks[t][c] == dry[c] for c in range(2))
    check(same, t + ": exactly the dry track, sample for sample")

sys.exit(1 if failures else 0)
