#!/usr/bin/env python3
"""MP3 streams for the SHOUTcast source's tests, made by ffmpeg's libmp3lame: constant bit rate,
no ID3 tag and no Xing frame, so that the file is frames only, as a radio server sends them.

  make_shoutcast_fixtures.py DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import mediafixtures  # noqa: E402

# name, seconds, channels, sample rate, kbit/s
STREAMS = [
    ("stereo128.mp3", 20, 2, 44100, 128),
    ("stereo64mpeg2.mp3", 8, 2, 22050, 64),
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, seconds, channels, rate, kbps in STREAMS:
        mediafixtures.ffmpeg(os.path.join(folder, name), "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=%d:duration=%d" % (rate, seconds),
                             "-ac", str(channels), "-c:a", "libmp3lame", "-b:a", "%dk" % kbps,
                             "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3")
        lines.append("%s %d %d %d" % (name, channels, rate, kbps))
    mediafixtures.write_listing(folder, lines)


if __name__ == "__main__":
    main()
