#!/usr/bin/env python3
"""Makes the AVI fixtures of the AVI tests with Debian's ffmpeg, then derives the OpenDML,
damaged-index and truncated forms from them. Writes fixtures.txt beside them: one line per file,
"name video-chunks audio-chunks" as ffprobe counts them (-1 where the file is damaged on purpose).

usage: make_avi_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import subprocess
import sys

SECONDS = "2"
VIDEO = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25"]
AUDIO = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050"]

CODECS = {
    "rgb24_pcm.avi": ["-c:v", "rawvideo", "-pix_fmt", "bgr24"],
    "msvideo1_pcm.avi": ["-c:v", "msvideo1"],
    "cinepak_pcm.avi": ["-c:v", "cinepak"],
    "mjpeg_pcm.avi": ["-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "5"],
}


def ffmpeg(out, codec_args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *VIDEO, *AUDIO, "-t", SECONDS,
                    *codec_args, "-c:a", "pcm_s16le", "-ac", "1", "-fflags", "+bitexact", out],
                   check=True)


def packet_counts(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                          "stream=codec_type,nb_read_packets", "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout
    counts = {"video": 0, "audio": 0}
    for line in out.split():
        kind, count = line.split(",")[:2]
        counts[kind] = int(count)
    return counts["video"], counts["audio"]


def chunks(data, start, end):
    """(id, position, size, list type or None) of the chunks between start and end."""
    pos = start
    while pos + 8 <= end:
        cid, size = struct.unpack_from("<4sI", data, pos)
        ltype = data[pos + 8:pos + 12] if cid in (b"RIFF", b"LIST") else None
        yield cid, pos, size, ltype
        pos += 8 + size + (size & 1)


def to_opendml(data, damage_offset=False):
    """Fills ffmpeg's reserved JUNK in each "strl" with a super index whose one entry names an
    "ix##" chunk appended to the RIFF, and turns "idx1" into JUNK, so that only OpenDML indexes."""
    data = bytearray(data)
    riff_size = struct.unpack_from("<I", data, 4)[0]
    top = list(chunks(data, 12, 8 + riff_size))
    movi = next(p for cid, p, s, t in top if t == b"movi")
    idx1 = next((p, s) for cid, p, s, t in top if cid == b"idx1")
    hdrl = next((p, s) for cid, p, s, t in top if t == b"hdrl")
    strls = [(p, s) for cid, p, s, t in chunks(data, hdrl[0] + 12, hdrl[0] + 8 + hdrl[1]) if t == b"strl"]
    entries = [struct.unpack_from("<4sIII", data, idx1[0] + 8 + i * 16) for i in range(idx1[1] // 16)]
    appended = b""
    for n, (sp, ss) in enumerate(strls):
        junk = next((p, s) for cid, p, s, t in chunks(data, sp + 12, sp + 8 + ss) if cid == b"JUNK")
        mine = [e for e in entries if e[0][:2] == b"%02d" % n]
        base = movi + 8
        ix = struct.pack("<HBBI4sQI", 2, 0, 1, len(mine), mine[0][0] if mine else b"0000", base, 0)
        for cid, flags, offset, size in mine:
            ix += struct.pack("<II", offset + 8, size | (0 if flags & 0x10 else 0x80000000))
        ix_chunk = b"ix%02d" % n + struct.pack("<I", len(ix)) + ix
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
    idx1 = next(p for cid, p, s, t in chunks(data, 12, 8 + riff_size) if cid == b"idx1")
    data[idx1:idx1 + 4] = b"JUNK"
    return bytes(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    for name, args in CODECS.items():
        path = os.path.join(out, name)
        ffmpeg(path, args)
        lines.append("%s %d %d" % (name, *packet_counts(path)))
    mjpeg = open(os.path.join(out, "mjpeg_pcm.avi"), "rb").read()
    video, audio = packet_counts(os.path.join(out, "mjpeg_pcm.avi"))
    derived = {
        "opendml.avi": to_opendml(mjpeg),
        "damaged_opendml.avi": to_opendml(mjpeg, damage_offset=True),
        "noindex.avi": without_index(mjpeg),
    }
    for name, data in derived.items():
        open(os.path.join(out, name), "wb").write(data)
        lines.append("%s %d %d" % (name, video, audio))
    open(os.path.join(out, "truncated.avi"), "wb").write(mjpeg[:len(mjpeg) * 3 // 5])
    lines.append("truncated.avi -1 -1")
    open(os.path.join(out, "fixtures.txt"), "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
