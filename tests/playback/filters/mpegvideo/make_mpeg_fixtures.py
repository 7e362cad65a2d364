#!/usr/bin/env python3
"""Makes the MPEG video fixtures with Debian's ffmpeg: elementary streams (NAME.es) and, beside
each, ffmpeg's own decode as raw yuv420p pictures (NAME.yuv), one per coded picture. The corpus's
program stream mpeg.mpeg gives its video elementary stream; its reference is decoded from the
program stream itself.

usage: make_mpeg_fixtures.py OUTPUT_FOLDER CORPORA_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from mediafixtures import run_ffmpeg as ffmpeg  # noqa: E402

# name: (frame size, rate, frames, encoder arguments)
STREAMS = {
    # MPEG-1 with two B pictures between the anchors
    "mpeg1_352x240": ("352x240", "30000/1001", 40, ["-c:v", "mpeg1video", "-bf", "2", "-g", "12", "-b:v", "1500k"]),
    # MPEG-2, interlaced (field DCT and field prediction, top field first)
    "mpeg2_720x576i": ("720x576", "25", 20, ["-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-bf", "2",
                                             "-b:v", "6M"]),
    "mpeg2_1920x1080": ("1920x1080", "25", 10, ["-c:v", "mpeg2video", "-bf", "2", "-g", "6", "-b:v", "15M"]),
}


def reference(source, out):
    ffmpeg("-threads", "1", "-i", source, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", out)


def join(out_dir, name, sizes):
    """Six MPEG-2 pictures of each size, one sequence after the other, in one elementary stream."""
    parts = []
    for size in sizes:
        part = os.path.join(out_dir, f"part_{size}.es")
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-frames:v", "6", "-c:v", "mpeg2video",
               "-bf", "0", "-f", "rawvideo", part)
        parts.append(part)
    with open(os.path.join(out_dir, name), "wb") as joined:
        for part in parts:
            with open(part, "rb") as f:
                joined.write(f.read())
            os.remove(part)


def main():
    out_dir, corpora = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for name, (size, rate, frames, codec) in STREAMS.items():
        es = os.path.join(out_dir, name + ".es")
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate={rate}", "-frames:v", str(frames), *codec,
               "-f", "rawvideo", es)
        reference(es, os.path.join(out_dir, name + ".yuv"))
    # ffmpeg's colours of the first MPEG-1 picture, for what the screen shows of it.
    ffmpeg("-i", os.path.join(out_dir, "mpeg1_352x240.es"), "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo",
           os.path.join(out_dir, "mpeg1_352x240.bgra"))
    # A stream whose picture size changes: two sequences, 720x480 then 352x240, one after the other.
    join(out_dir, "mpeg2_sizechange.es", ("720x480", "352x240"))
    # The same height, a narrower width: 720x576 then 704x576, as DVD and broadcast streams change.
    join(out_dir, "mpeg2_widthshrink.es", ("720x576", "704x576"))
    corpus = os.path.join(corpora, "media", "mimetype", "mpeg.mpeg")
    if os.path.exists(corpus):
        ffmpeg("-i", corpus, "-map", "0:v:0", "-c:v", "copy", "-f", "rawvideo", os.path.join(out_dir, "corpus_mpeg.es"))
        reference(corpus, os.path.join(out_dir, "corpus_mpeg.yuv"))


if __name__ == "__main__":
    main()
