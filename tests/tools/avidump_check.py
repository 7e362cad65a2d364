#!/usr/bin/env python3
"""Runs avidump over the AVI fixtures of the run (fixtures.txt: name video-chunks audio-chunks) and
over the AVI files of the media corpus; every stream must report its chunks and have delivered
every one of them (a truncated file: all but a cut-off last chunk). usage: avidump_check.py EMULATOR AVIDUMP FIXTURE_DIR CORPUS_DIR"""
import json
import os
import subprocess
import sys

emulator, avidump, fixtures, corpus = sys.argv[1:5]
cases = []
for line in open(os.path.join(fixtures, "fixtures.txt")):
    name, video, audio = line.split()
    cases.append((os.path.join(fixtures, name), [int(video), int(audio)]))
if os.path.isdir(corpus):
    cases += [(os.path.join(corpus, "mimetype", "avi.avi"), [600, 600]),
              (os.path.join(corpus, "fq", "pcm.avi"), [5]),
              (os.path.join(corpus, "fq", "mp3.avi"), [3])]
else:
    print("no media corpus at %s: the fixtures alone are read" % corpus)
failures = 0
for path, expected in cases:
    out = subprocess.run([emulator, avidump, "Z:" + path.replace("/", "\\")], capture_output=True,
                         text=True, timeout=120).stdout
    lines = [json.loads(l) for l in out.splitlines() if l.startswith("{")]
    streams = [l for l in lines if "stream" in l]
    delivered = next((l["delivered"] for l in lines if "delivered" in l), None)
    chunks = [s["chunks"] for s in streams]
    if expected[0] < 0:  # truncated: the last chunk of a stream may have lost its payload
        ok = delivered is not None and all(c - 1 <= d <= c for c, d in zip(chunks, delivered)) and min(chunks) > 0
    else:
        ok = delivered == chunks == expected
    print("%s %s: %s" % ("ok  " if ok else "FAIL", os.path.basename(path), out.strip().replace("\n", " ")))
    failures += not ok
sys.exit(1 if failures else 0)
