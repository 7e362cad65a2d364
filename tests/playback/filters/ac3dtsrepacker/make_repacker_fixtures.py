#!/usr/bin/env python3
"""Makes the repacker's fixtures with Debian's ffmpeg: AVI files with AC-3 (tag 0x2000) and DTS
(0x2001) audio, their audio copied out raw (-c copy -f ac3 / -f dts), and the AC-3 in ffmpeg's
DVD packs (-f vob), whose first pack holds a system header.

usage: make_repacker_fixtures.py OUTPUT_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from mediafixtures import run_ffmpeg as ffmpeg  # noqa: E402

SINE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-ac", "2"]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)  # noqa: E731
    ffmpeg(*SINE, "-c:a", "ac3", "-fflags", "+bitexact", path("ac3.avi"))
    ffmpeg(*SINE, "-c:a", "dca", "-strict", "-2", "-fflags", "+bitexact", path("dts.avi"))
    ffmpeg("-i", path("ac3.avi"), "-c", "copy", "-f", "ac3", path("ac3.avi.ac3"))
    ffmpeg("-i", path("dts.avi"), "-c", "copy", "-f", "dts", path("dts.avi.dts"))
    ffmpeg("-i", path("ac3.avi.ac3"), "-c", "copy", "-f", "vob", path("ac3.vob"))


if __name__ == "__main__":
    main()
