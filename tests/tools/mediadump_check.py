#!/usr/bin/env python3
"""Runs mediadump and avidump over the AVI fixtures of the run and the AVI files of the media
corpus: mediadump, through the engine's source choice and through the catalogue's "Avi Splitter"
behind the system's file source, must deliver per stream what avidump's splitter delivered. One
file is dumped (a file per sample), and a file that is no media is refused in one line.
usage: mediadump_check.py EMULATOR MEDIADUMP AVIDUMP FIXTURE_DIR CORPUS_DIR OUT_DIR"""
import json
import os
import shutil
import subprocess
import sys

emulator, mediadump, avidump, fixtures, corpus, out = sys.argv[1:7]


def win(path):
    return "Z:" + path.replace("/", "\\")


def run(tool, *args):
    result = subprocess.run([emulator, tool, *args], capture_output=True, text=True, timeout=120)
    lines = [json.loads(l) for l in result.stdout.splitlines() if l.startswith("{")]
    return result.returncode, lines, result.stdout.strip()


def delivered(lines):
    return next((l["delivered"] for l in lines if "delivered" in l), None)


cases = [os.path.join(fixtures, line.split()[0]) for line in open(os.path.join(fixtures, "fixtures.txt"))]
if os.path.isdir(corpus):
    cases += [os.path.join(corpus, "mimetype", "avi.avi"), os.path.join(corpus, "fq", "pcm.avi"),
              os.path.join(corpus, "fq", "mp3.avi")]
failures = 0
for path in cases:
    _, avi_lines, _ = run(avidump, win(path))
    status, lines, text = run(mediadump, win(path))
    ok = status == 0 and delivered(lines) == delivered(avi_lines) is not None
    if ok and os.path.basename(path) == "mjpeg_pcm.avi":
        _, split_lines, _ = run(mediadump, win(path), "--filter", "Avi Splitter")
        ok = delivered(split_lines) == delivered(lines)
        streams = [l for l in lines if "stream" in l]
        ok = ok and [s["major"] for s in streams] == ["Video", "Audio"] and streams[0]["subtype"] == "MJPG"
        ok = ok and streams[1]["subtype"] == "0x0001" and streams[0]["first"] == 0 and streams[0]["last"] > 0
    print("%s %s: %s" % ("ok  " if ok else "FAIL", os.path.basename(path), text.replace("\n", " ")))
    failures += not ok

dump = os.path.join(out, "dump")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
status, lines, text = run(mediadump, win(os.path.join(fixtures, "rgb24_pcm.avi")), "--dump", win(dump))
files = sorted(os.listdir(dump)) if os.path.isdir(dump) else []
video = [f for f in files if f.startswith("s0_")]
ok = status == 0 and len(video) == delivered(lines)[0] and os.path.getsize(os.path.join(dump, "s0_0.bin")) == 160 * 120 * 3
print("%s dump: %d files" % ("ok  " if ok else "FAIL", len(files)))
failures += not ok

junk = os.path.join(out, "junk.avi")
open(junk, "wb").write(b"not a media file at all" * 10)
status, _, text = run(mediadump, win(junk))
ok = status == 1 and len(text.splitlines()) == 1 and text.startswith("refused:")
print("%s refusal: %s" % ("ok  " if ok else "FAIL", text))
failures += not ok
sys.exit(1 if failures else 0)
