#!/usr/bin/env python3
"""Makes the FLIC fixtures: animations from the demo's writer (FLC with word deltas, FLI with byte
deltas and 6-bit palettes, with key frames at 0 and 30, or every ten frames), the corpus fuzz files with their depth
mended to 8 so that they reach the decoders, and every frame of these and of the corpus files as
ffmpeg decodes it (NAME.bgra, width x height x 4 bytes a frame).

usage: make_flic_fixtures.py OUTPUT_FOLDER REPOSITORY CORPUS_MEDIA_FOLDER
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from mediafixtures import run_ffmpeg  # noqa: E402

CORPUS = ["hopper.fli", "a.fli", "2422.flc"]
OOB = ["fli_oob_02r00.fli", "fli_oob_03r00.fli", "fli_oob_04r00.fli", "fli_oob_05r00.fli", "fli_oob_06r00.fli"]


def decode(path, source=None):
    run_ffmpeg("-i", source or path, "-f", "rawvideo", "-pix_fmt", "bgra", path + ".bgra")


def padded(path):
    """hopper.fli's frame chunk runs past the end of the file, and ffmpeg drops such a frame: it
    decodes the frame once zeros fill the chunk up."""
    with open(path, "rb") as f:
        data = f.read()
    size = int.from_bytes(data[128:132], "little")
    with open(path + ".padded", "wb") as f:
        f.write(data + bytes(max(0, 128 + size - len(data))))
    return path + ".padded"


def main():
    out, repository, corpus = sys.argv[1:4]
    sys.path.insert(0, os.path.join(repository, "demo"))
    import flicwriter
    os.makedirs(out, exist_ok=True)
    flicwriter.write(os.path.join(out, "keys.flc"), 160, 120, 48, 30, 40, False)
    flicwriter.write(os.path.join(out, "keys.fli"), 160, 120, 24, 10, 5, True)
    flicwriter.write(os.path.join(out, "small.flc"), 64, 48, 12, 5, 40, False)
    flicwriter.write(os.path.join(out, "small.fli"), 64, 48, 12, 5, 5, True)
    for name in ["keys.flc", "keys.fli"]:
        decode(os.path.join(out, name))
    for name in CORPUS:
        path = os.path.join(out, name)
        shutil.copyfile(os.path.join(corpus, "pillow", name), path)
        decode(path, padded(path) if name == "hopper.fli" else None)
    for name in OOB:
        with open(os.path.join(corpus, "pillow", name), "rb") as f:
            data = bytearray(f.read())
        data[12] = 8
        with open(os.path.join(out, "depth8-" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
