"""Small MPEG-2 fixtures for the project decoder's in-process tests, made by ffmpeg: an interlaced
elementary stream with B pictures and a program stream with audio, each with its project file.

usage: make_d2v_fixtures.py OUTDIR"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import d2vwriter  # noqa: E402
from mediafixtures import run_ffmpeg as ffmpeg  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def windows(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


video = ["-c:v", "mpeg2video", "-g", "6", "-bf", "2", "-flags", "+cgop+ilme+ildct", "-sc_threshold", "1000000000",
         "-q:v", "4"]
es = os.path.join(out, "small.m2v")
ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-t", "0.8", *video, "-f", "mpeg2video", es)
d2vwriter.write_project(os.path.join(out, "small_es.d2v"), [es], False, 29970, windows_names=[windows(es)])
ps = os.path.join(out, "small.vob")
ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-f", "lavfi", "-i", "sine", "-t", "0.8", *video,
       "-c:a", "mp2", "-f", "vob", ps)
d2vwriter.write_project(os.path.join(out, "small_ps.d2v"), [ps], True, 29970, windows_names=[windows(ps)])
