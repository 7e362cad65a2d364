#!/usr/bin/env python3
"""Runs mediadump over the disc fixtures through the engine's own source choice. The title sets
and the Video-CD play through the system's MPEG splitter (the set-up installs it) into sinks of
mediadump's in place of the renderers: the pictures decoded must be the frames ffprobe counts in
the title's VOB files and the Video-CD's user data as the fixture script read them from the image
(see pictures_check for the few the system's splitter cuts).
The SVCD plays so where the system takes it, and is otherwise read whole through the reader,
whose bytes must then be its user data. A ".cda" track on a drive that is not there is refused
in one line.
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


def ffprobe_video(data, name):
    """ffprobe's count of the video frames in a program stream, their frame time (100 ns) and the
    stream's start time (seconds)."""
    path = os.path.join(out, name + ".mpg")
    with open(path, "wb") as f:
        f.write(data)
    result = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                             "-show_entries", "stream=nb_read_frames,r_frame_rate:format=start_time",
                             "-of", "json", path], capture_output=True, text=True, check=True)
    probe = json.loads(result.stdout)
    stream = probe["streams"][0]
    num, den = (int(v) for v in stream["r_frame_rate"].split("/"))
    return int(stream["nb_read_frames"]), 10000000 * den // num, float(probe["format"]["start_time"])


def pictures_check(lines, expected, n):
    """Whether the decoded pictures are ffprobe's frames: one after another without a gap, the
    last few short at the most. Wine's splitter, which decodes inside GStreamer, ends each stream
    early by about its start time (the multiplexer's preload, half a second here): those frames
    are the system's to lose, every one before them ours to deliver."""
    frames, frame_time, start = ffprobe_video(expected, "probe%d" % n)
    video = [l for l in lines if "rendered" in l and l.get("major") == "Video"]
    if len(video) != 1:
        return False, "%d video streams decoded" % len(video)
    v = video[0]
    span = (v["last"] - v["first"] + frame_time // 2) // frame_time + 1
    cut = round(start * 10000000 / frame_time) + 1
    ok = v["samples"] == span and frames - cut <= v["samples"] <= frames
    return ok, "%d pictures one after another over %d frame times; ffprobe counts %d, of which the system's " \
        "splitter may cut %d at the end" % (v["samples"], span, frames, cut)


shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
# (file, reader's subtype, the bytes the reader gives, whether the system's filters must play it)
cases = [
    ("withmenu/VIDEO_TS/VTS_01_0.IFO", "MPEG2Program", title_vobs("withmenu", [1]), True),
    ("nomenu/VIDEO_TS/VTS_01_0.IFO", "MPEG2Program", title_vobs("nomenu", [1]), True),
    ("split/VIDEO_TS/VTS_01_0.IFO", "MPEG2Program", title_vobs("split", [1, 2, 3]), True),
    ("VCD.DAT", "MPEG1System", read(os.path.join(fixtures, "VCD.DAT.payload")), True),
    ("SVCD.DAT", "MPEG2Program", read(os.path.join(fixtures, "SVCD.DAT.payload")), False),
]
failures = 0
for n, (name, subtype, expected, must_play) in enumerate(cases):
    dump = os.path.join(out, "dump%d" % n)
    result = subprocess.run([emulator, mediadump, win(os.path.join(fixtures, name)), "--dump", win(dump)],
                            capture_output=True, text=True, timeout=120)
    lines = [json.loads(l) for l in result.stdout.splitlines() if l.startswith("{")]
    stream = lines[0] if lines else {}
    ok = result.returncode == 0 and stream.get("major") == "Stream" and stream.get("subtype") == subtype
    how = stream.get("played")
    if ok and how == "none" and not must_play:
        got = read(os.path.join(dump, "s0_0.bin"))
        ok = stream.get("bytes") == len(expected) and got == expected
        how = "read whole through the reader, %d bytes" % len(got)
    elif ok and how == "system":
        ok, pictures = pictures_check(lines, expected, n)
        how = "played through the system's filters: " + pictures
    else:
        ok = False
    print("%s %s: %s (%s)" % ("ok  " if ok else "FAIL", name, result.stdout.strip().replace("\n", " "), how))
    failures += not ok

result = subprocess.run([emulator, mediadump, "Q:\\Track01.cda"], capture_output=True, text=True, timeout=120)
ok = result.returncode == 1 and result.stdout.startswith("refused:") and len(result.stdout.strip().splitlines()) == 1
print("%s Q:\\Track01.cda: %s (exit %d)" % ("ok  " if ok else "FAIL", result.stdout.strip(), result.returncode))
failures += not ok
sys.exit(1 if failures else 0)
