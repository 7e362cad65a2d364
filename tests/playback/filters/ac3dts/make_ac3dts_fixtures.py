#!/usr/bin/env python3
"""Makes the AC-3 and DTS fixtures: a 448 kbit/s AC-3 and a DTS file from Debian's ffmpeg, the
corpus AC-3 file with its byte pairs swapped, and DTS headers written here for the rates and
sampling frequencies that must be refused.

usage: make_ac3dts_fixtures.py OUTPUT_FOLDER CORPUS_MEDIA_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import mediafixtures  # noqa: E402

SINE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-ac", "2"]


def ffmpeg(out, args):
    mediafixtures.ffmpeg(out, *SINE, *args)


def dts_header(sfreq, rate):
    """A DTS core sync word and frame header: normal frame, 15 blocks, frame size 2012, stereo."""
    bits = [(0, 1), (31, 5), (0, 1), (15, 7), (2012, 14), (2, 6), (sfreq, 4), (rate, 5), (0, 21)]
    value, count = 0, 0
    for field, width in bits:
        value = value << width | field
        count += width
    return b"\x7f\xfe\x80\x01" + value.to_bytes(count // 8, "big")


def main():
    out, corpus = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    ffmpeg(os.path.join(out, "sine-448k.ac3"), ["-c:a", "ac3", "-b:a", "448k", "-f", "ac3"])
    ffmpeg(os.path.join(out, "sine.dts"), ["-c:a", "dca", "-strict", "-2", "-f", "dts"])
    with open(os.path.join(corpus, "mutagen", "silence-44-s.ac3"), "rb") as f:
        data = f.read()
    swapped = bytearray(len(data) & ~1)
    swapped[0::2], swapped[1::2] = data[1:len(swapped):2], data[0:len(swapped):2]
    with open(os.path.join(out, "swapped.ac3"), "wb") as f:
        f.write(swapped)
    # 10,000 bytes at the highest fixed rate (code 24): four whole 2013-byte chunks.
    header = dts_header(13, 24)
    with open(os.path.join(out, "ten-thousand.dts"), "wb") as f:
        f.write(header + bytes(10000 - len(header)))
    for name, sfreq, rate in [("rate29.dts", 13, 29), ("rate30.dts", 13, 30), ("rate31.dts", 13, 31),
                              ("sfreq0.dts", 0, 24), ("sfreq4.dts", 4, 24), ("sfreq15.dts", 15, 24)]:
        with open(os.path.join(out, name), "wb") as f:
            f.write(dts_header(sfreq, rate) + bytes(4000))
    with open(os.path.join(out, "little-endian.dts"), "wb") as f:
        f.write(b"\xfe\x7f\x01\x80" + bytes(4000))
    with open(os.path.join(out, "three-bytes.ac3"), "wb") as f:
        f.write(b"\x0b\x77\x00")


if __name__ == "__main__":
    main()
