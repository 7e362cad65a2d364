"""Makes an AVI with two PCM audio tracks with Debian's ffmpeg: the first holds +0.25, the second
-0.25, so that every sample tells which track it came from; and a copy under a name longer than a
pin name can be. Usage: make_twotrack_avi.py FOLDER"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from mediafixtures import run_ffmpeg  # noqa: E402

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
run_ffmpeg("-f", "lavfi", "-i", "aevalsrc=0.25|0.25:s=48000:d=4",
           "-f", "lavfi", "-i", "aevalsrc=-0.25|-0.25:s=48000:d=4",
           "-map", "0", "-map", "1", "-c:a", "pcm_s16le",
           os.path.join(folder, "twotracks.avi"))
shutil.copyfile(os.path.join(folder, "twotracks.avi"), os.path.join(folder, "long" + "n" * 150 + ".avi"))
