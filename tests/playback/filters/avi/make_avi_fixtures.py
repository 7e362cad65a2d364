#!/usr/bin/env python3
"""Makes the AVI fixtures of the AVI tests with Debian's ffmpeg, then derives the OpenDML,
damaged-index, index-less (the header's frame count kept, 0 or short) and truncated forms from
them. Writes fixtures.txt beside them: one line per file,
"name video-chunks audio-chunks" as ffprobe counts them (-1 where the file is damaged on purpose).

usage: make_avi_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from mediafixtures import ffmpeg, packet_counts, riff_chunk, riff_chunks, write_listing  # noqa: E402

SECONDS = "2"
VIDEO = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25"]
AUDIO = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050"]

CODECS = {
    "rgb24_pcm.avi": ["-c:v", "rawvideo", "-pix_fmt", "bgr24"],
    "msvideo1_pcm.avi": ["-c:v", "msvideo1"],
    "cinepak_pcm.avi": ["-c:v", "cinepak"],
    "mjpeg_pcm.avi": ["-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "5"],
}


def make(out, codec_args):
    ffmpeg(out, *VIDEO, *AUDIO, "-t", SECONDS, *codec_args, "-c:a", "pcm_s16le", "-ac", "1")


def video_audio_counts(path):
    counts = packet_counts(path)
    return counts.get("video", 0), counts.get("audio", 0)


def to_opendml(data, damage_offset=False):
    """Fills ffmpeg's reserved JUNK in each "strl" with a super index whose one entry names an
    "ix##" chunk appended to the RIFF, and turns "idx1" into JUNK, so that only OpenDML indexes."""
    data = bytearray(data)
    riff_size = struct.unpack_from("<I", data, 4)[0]
    top = list(riff_chunks(data, 12, 8 + riff_size))
    movi = next(p for cid, p, s, t in top if t == b"movi")
    idx1 = next((p, s) for cid, p, s, t in top if cid == b"idx1")
    hdrl = next((p, s) for cid, p, s, t in top if t == b"hdrl")
    strls = [(p, s) for cid, p, s, t in riff_chunks(data, hdrl[0] + 12, hdrl[0] + 8 + hdrl[1]) if t == b"strl"]
    entries = [struct.unpack_from("<4sIII", data, idx1[0] + 8 + i * 16) for i in range(idx1[1] // 16)]
    appended = b""
    for n, (sp, ss) in enumerate(strls):
        junk = next((p, s) for cid, p, s, t in riff_chunks(data, sp + 12, sp + 8 + ss) if cid == b"JUNK")
        mine = [e for e in entries if e[0][:2] == b"%02d" % n]
        base = movi + 8
        ix = struct.pack("<HBBI4sQI", 2, 0, 1, len(mine), mine[0][0] if mine else b"0000", base, 0)
        for cid, flags, offset, size in mine:
            ix += struct.pack("<II", offset + 8, size | (0 if flags & 0x10 else 0x80000000))
        ix_chunk = riff_chunk(b"ix%02d" % n, ix)
        ix_pos = len(data) + len(appended)
        if damage_offset and n == len(strls) - 1:
            ix_pos += 1 << 40
        appended += ix_chunk
        indx = struct.pack("<HBBI4s12x", 4, 0, 0, 1, b"%02d" % n + mine[0][0][2:] if mine else b"00dc")
        indx += struct.pack("<QII", ix_pos, len(ix_chunk), len(mine))
        indx = indx.ljust(junk[1], b"\0")
        data[junk[0]:junk[0] + 8 + junk[1]] = b"indx" + struct.pack("<I", junk[1]) + indx
    data[idx1[0]:idx1[0] + 4] = b"JUNK"
    data += appended
    struct.pack_into("<I", data, 4, len(data) - 8)
    return bytes(data)


def without_index(data):
    data = bytearray(data)
    riff_size = struct.unpack_from("<I", data, 4)[0]
    idx1 = next(p for cid, p, s, t in riff_chunks(data, 12, 8 + riff_size) if cid == b"idx1")
    data[idx1:idx1 + 4] = b"JUNK"
    return bytes(data)


def with_total_frames(data, frames):
    """The main header's frame count replaced: an unfinished or streamed recording leaves it 0."""
    data = bytearray(data)
    avih = data.index(b"avih")
    struct.pack_into("<I", data, avih + 8 + 16, frames)
    return bytes(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    for name, args in CODECS.items():
        path = os.path.join(out, name)
        make(path, args)
        lines.append("%s %d %d" % (name, *video_audio_counts(path)))
    mjpeg = open(os.path.join(out, "mjpeg_pcm.avi"), "rb").read()
    video, audio = video_audio_counts(os.path.join(out, "mjpeg_pcm.avi"))
    derived = {
        "opendml.avi": to_opendml(mjpeg),
        "damaged_opendml.avi": to_opendml(mjpeg, damage_offset=True),
        "noindex.avi": without_index(mjpeg),
        "unfinished.avi": with_total_frames(without_index(mjpeg), 0),
        "shortheader.avi": with_total_frames(without_index(mjpeg), video // 2),
    }
    for name, data in derived.items():
        open(os.path.join(out, name), "wb").write(data)
        lines.append("%s %d %d" % (name, video, audio))
    open(os.path.join(out, "truncated.avi"), "wb").write(mjpeg[:len(mjpeg) * 3 // 5])
    lines.append("truncated.avi -1 -1")
    write_listing(out, lines)


if __name__ == "__main__":
    main()
