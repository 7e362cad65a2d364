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
from fieldpicturewriter import write_field_pictures  # noqa: E402

# ffmpeg's encoder cuts each picture into as many slice runs as it has threads, and its bits follow:
# one thread makes the same streams on every machine.
ONE_THREAD = ["-threads", "1"]

# name: (frame size, rate, frames, encoder arguments)
STREAMS = {
    # MPEG-1 with two B pictures between the anchors
    "mpeg1_352x240": ("352x240", "30000/1001", 40, ["-c:v", "mpeg1video", "-bf", "2", "-g", "12", "-b:v", "1500k"]),
    # MPEG-2, interlaced (field DCT and field prediction, top field first)
    "mpeg2_720x576i": ("720x576", "25", 20, ["-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-bf", "2",
                                             "-b:v", "6M"]),
    "mpeg2_1920x1080": ("1920x1080", "25", 10, ["-c:v", "mpeg2video", "-bf", "2", "-g", "6", "-b:v", "15M"]),
}


# Streams only decoded, never compared with ffmpeg's pictures: name: (frame size, frames, encoder arguments)
DECODED_STREAMS = {
    "mpeg2_720x480": ("720x480", 15, ["-c:v", "mpeg2video", "-bf", "2", "-g", "6", "-b:v", "4M"]),
    "mpeg2_1920x1088": ("1920x1088", 8, ["-c:v", "mpeg2video", "-bf", "2", "-g", "6", "-b:v", "15M"]),
    # Taller than 2800 lines: a slice's start code gives its row only with the extension bits that
    # follow it, so start codes of the lower rows stand among the upper ones too.
    "mpeg2_64x2912": ("64x2912", 6, ["-c:v", "mpeg2video", "-bf", "2", "-g", "6", "-b:v", "4M"]),
    "mpeg2_1920x1080i": ("1920x1080", 8, ["-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-bf", "2",
                                          "-b:v", "15M"]),
}


def slices(data):
    """(start, end) of each slice: from its start code to the next start code."""
    starts = []
    pos = data.find(b"\0\0\1")
    while pos >= 0 and pos + 3 < len(data):
        starts.append(pos)
        pos = data.find(b"\0\0\1", pos + 3)
    return [(a, b) for a, b in zip(starts, starts[1:] + [len(data)]) if 0x01 <= data[a + 3] <= 0xAF]


def damage(source, out, every, mend):
    """Every `every`-th slice of the source handed to mend(slice bytes), which gives what stands instead."""
    with open(source, "rb") as f:
        data = f.read()
    parts, last = [], 0
    for i, (a, b) in enumerate(slices(data)):
        if i % every == every // 2:
            parts += [data[last:a], mend(data[a:b])]
            last = b
    parts.append(data[last:])
    with open(out, "wb") as f:
        f.write(b"".join(parts))


# Zero bytes after a damaged slice, as a stream may stuff before a start code. libmpeg2 reads a
# damaged slice on past its end: into these, rather than into the start code and then bytes an
# earlier slice left in its buffer, which differ from one decoder to another (and at first are
# whatever its memory held), so that one decoder's pictures of the stream would follow its history.
STUFFING = b"\0" * 64


def cut_short(piece):
    """The slice's first third alone, as when the packets that held the rest were lost."""
    return piece[:max(6, len(piece) // 3)] + STUFFING


def garbled(piece):
    """The slice's header kept, its second third garbage (with no start code in it)."""
    third = len(piece) // 3
    head = max(6, third)
    return piece[:head] + b"\xa5\x3c" * (third // 2) + piece[head + 2 * (third // 2):] + STUFFING


def reference(source, out):
    ffmpeg("-threads", "1", "-i", source, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", out)


def join(out_dir, name, sizes):
    """Six MPEG-2 pictures of each size, one sequence after the other, in one elementary stream."""
    parts = []
    for size in sizes:
        part = os.path.join(out_dir, f"part_{size}.es")
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-frames:v", "6", "-c:v", "mpeg2video",
               "-bf", "0", *ONE_THREAD, "-f", "rawvideo", part)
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
               *ONE_THREAD, "-f", "rawvideo", es)
        reference(es, os.path.join(out_dir, name + ".yuv"))
    # ffmpeg's colours of the first MPEG-1 picture, for what the screen shows of it.
    ffmpeg("-i", os.path.join(out_dir, "mpeg1_352x240.es"), "-frames:v", "1", "-pix_fmt", "bgra", "-f", "rawvideo",
           os.path.join(out_dir, "mpeg1_352x240.bgra"))
    # A stream whose picture size changes: two sequences, 720x480 then 352x240, one after the other.
    join(out_dir, "mpeg2_sizechange.es", ("720x480", "352x240"))
    # The same height, a narrower width: 720x576 then 704x576, as DVD and broadcast streams change.
    join(out_dir, "mpeg2_widthshrink.es", ("720x576", "704x576"))
    for name, (size, frames, codec) in DECODED_STREAMS.items():
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-frames:v", str(frames), *codec, *ONE_THREAD,
               "-f", "rawvideo", os.path.join(out_dir, name + ".es"))
    # Slices missing (every 37th), cut short (every 29th) and garbled (every 23rd) in a 1080p stream.
    full = os.path.join(out_dir, "mpeg2_1920x1080.es")
    damage(full, os.path.join(out_dir, "mpeg2_slicesmissing.es"), 37, lambda piece: b"")
    damage(full, os.path.join(out_dir, "mpeg2_slicescutshort.es"), 29, cut_short)
    damage(full, os.path.join(out_dir, "mpeg2_slicesgarbled.es"), 23, garbled)
    # Field pictures, which ffmpeg cannot write: I and P fields, an odd number of field rows in the second.
    frames = ["IP", "PP", "PP", "II", "PP", "PP"]
    write_field_pictures(os.path.join(out_dir, "mpeg2_720x576fields.es"), 720, 576, frames)
    write_field_pictures(os.path.join(out_dir, "mpeg2_720x480fields.es"), 720, 480, frames)
    # P fields whose slice of one row runs on through the next, which has none: (frame, field, row).
    overruns = [(1, 0, 2), (1, 1, 5), (2, 0, 8), (2, 1, 11), (4, 0, 14), (4, 1, 8), (5, 0, 5), (5, 1, 2)]
    write_field_pictures(os.path.join(out_dir, "mpeg2_720x576overruns.es"), 720, 576, frames, overruns)
    corpus = os.path.join(corpora, "media", "mimetype", "mpeg.mpeg")
    if os.path.exists(corpus):
        ffmpeg("-i", corpus, "-map", "0:v:0", "-c:v", "copy", "-f", "rawvideo", os.path.join(out_dir, "corpus_mpeg.es"))
        reference(corpus, os.path.join(out_dir, "corpus_mpeg.yuv"))


if __name__ == "__main__":
    main()
