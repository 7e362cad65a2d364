#!/usr/bin/env python3
"""Runs mediadump over the RealMedia fixtures of the run and the RealMedia files of the media
corpus, prints its lines, and checks what they say: the engine's source choice opens each through
our RealMedia source, and every stream delivers as many samples as ffmpeg reads packets from it
(video: the fixture listing; the corpus: ffprobe's counts in its manifest).
usage: mediadump_check.py EMULATOR MEDIADUMP FIXTURE_DIR CORPUS_DIR"""
import json
import os
import subprocess
import sys

emulator, mediadump, fixtures, corpus = sys.argv[1:5]


def win(path):
    return "Z:" + path.replace("/", "\\")


# name: [(major, subtype, samples)] per stream, in pin order; None where no figure is checked.
cases = {}
for line in open(os.path.join(fixtures, "fixtures.txt")):
    name, _, _, times_from = line.split()
    video = sum(1 for _ in open(os.path.join(fixtures, times_from + ".packets")))
    codec = {"rv20_real144.rm": "RV20", "rv30.rm": "RV30", "rv40.rm": "RV40"}.get(name, "RV10")
    streams = [("Video", codec, video)]
    if name == "rv20_real144.rm":
        streams.append(("Audio", "14_4", int(open(os.path.join(fixtures, name + ".audiopackets")).read())))
    else:
        streams.append(("Audio", "DNET", None))
    cases[os.path.join(fixtures, name)] = streams
if os.path.isdir(corpus):
    cases[os.path.join(corpus, "hachoir", "firstrun.rm")] = [("Audio", "COOK", 112)]
    cases[os.path.join(corpus, "mimetype", "rmvb.rmvb")] = [("Video", "RV10", 166), ("Audio", "DNET", 174)]

failures = 0
for path, expected in cases.items():
    result = subprocess.run([emulator, mediadump, win(path)], capture_output=True, text=True, timeout=120)
    lines = [json.loads(l) for l in result.stdout.splitlines() if l.startswith("{")]
    streams = [l for l in lines if "stream" in l]
    got = [(s["major"], s["subtype"], s["samples"]) for s in streams]
    ok = result.returncode == 0 and len(got) == len(expected) and all(
        g[:2] == e[:2] and (e[2] is None or g[2] == e[2]) and g[2] > 0 for g, e in zip(got, expected))
    ok = ok and all(s["pin"].startswith("Output %02d" % s["stream"]) for s in streams)
    print("%s %s" % ("ok  " if ok else "FAIL", os.path.basename(path)))
    for l in result.stdout.splitlines():
        if l.startswith("{") or l.startswith("refused"):
            print("     " + l)
    failures += not ok
sys.exit(1 if failures else 0)
