#!/usr/bin/env python3
"""Runs mediadump over the disc fixtures through the engine's own source choice: the title sets
and the Video-CD files play through the system's filters where it has an MPEG splitter that takes
them, and are otherwise read whole through the reader, whose bytes must then be the title's VOB
files and the Video-CD's user data as the fixture script read them from the image. A ".cda"
track on a drive that is not there is refused in one line.
usage: mediadump_disc_check.py EMULATOR MEDIADUMP FIXTURE_DIR OUT_DIR"""
import json
import os
import shutil
import subprocess
import sys

emulator, mediadump, fixtures, out = sys.argv[1:5]


def win(path):
    return "Z:" + path.replace("/", "\\")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def title_vobs(folder, numbers):
    return b"".join(read(os.path.join(fixtures, folder, "VIDEO_TS", "VTS_01_%d.VOB" % n)) for n in numbers)


cases = [
    ("withmenu/VIDEO_TS/VTS_01_0.IFO", "MPEG2Program", title_vobs("withmenu", [1])),
    ("nomenu/VIDEO_TS/VTS_01_0.IFO", "MPEG2Program", title_vobs("nomenu", [1])),
    ("split/VIDEO_TS/VTS_01_0.IFO", "MPEG2Program", title_vobs("split", [1, 2, 3])),
    ("VCD.DAT", "MPEG1System", read(os.path.join(fixtures, "VCD.DAT.payload"))),
    ("SVCD.DAT", "MPEG2Program", read(os.path.join(fixtures, "SVCD.DAT.payload"))),
]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
failures = 0
for n, (name, subtype, expected) in enumerate(cases):
    dump = os.path.join(out, "dump%d" % n)
    result = subprocess.run([emulator, mediadump, win(os.path.join(fixtures, name)), "--dump", win(dump)],
                            capture_output=True, text=True, timeout=120)
    lines = [json.loads(l) for l in result.stdout.splitlines() if l.startswith("{")]
    stream = lines[0] if lines else {}
    ok = result.returncode == 0 and stream.get("major") == "Stream" and stream.get("subtype") == subtype
    how = stream.get("played")
    if ok and how == "none":
        got = read(os.path.join(dump, "s0_0.bin"))
        ok = stream.get("bytes") == len(expected) and got == expected
        how = "read whole through the reader, %d bytes" % len(got)
    elif ok:
        how = "played through the system's filters"
    print("%s %s: %s (%s)" % ("ok  " if ok else "FAIL", name, result.stdout.strip().replace("\n", " "), how))
    failures += not ok

result = subprocess.run([emulator, mediadump, "Q:\\Track01.cda"], capture_output=True, text=True, timeout=120)
ok = result.returncode == 1 and result.stdout.startswith("refused:") and len(result.stdout.strip().splitlines()) == 1
print("%s Q:\\Track01.cda: %s" % ("ok  " if ok else "FAIL", result.stdout.strip()))
failures += not ok
sys.exit(1 if failures else 0)
