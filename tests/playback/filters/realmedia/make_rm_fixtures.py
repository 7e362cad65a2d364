#!/usr/bin/env python3
"""Makes the RealMedia fixtures of the RealMedia tests with Debian's ffmpeg, then rewrites them
where ffmpeg cannot make the case: video frames split across part packets (0x00 ... 0x80), several
frames in one packet (0xC0), RealVideo 3 and 4 headers, and two data chunks with an index.
Beside each FILE it writes what ffmpeg reads from it, for the tests to compare with:
  FILE.video    ffmpeg -i FILE -map 0:v -c copy -f data -
  FILE.ac3      ffmpeg -i FILE -map 0:a -c copy -f ac3 -   (AC-3 audio only)
  FILE.packets  one line per video packet: "dts_ms size K|_" from ffprobe
  FILE.audiopackets  the number of audio packets ffprobe reads (0 without audio)
and fixtures.txt, one line per file: "name video-packets bytes-from times-from", naming the files
whose ffmpeg reading the file's video bytes and times must equal: itself, or the file it was
rewritten from where the rewrite keeps every frame and time but ffmpeg reads it otherwise (it drops
the first packet of a second data chunk, and delays RealVideo 3 and 4 times by a frame).

usage: make_rm_fixtures.py OUTPUT_FOLDER
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from mediafixtures import ffmpeg, packet_counts, write_listing  # noqa: E402

SECONDS = "3"
VIDEO = ["-f", "lavfi", "-i", "testsrc=size=176x144:rate=25"]

MADE = {
    "rv10_ac3.rm": VIDEO + ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                            "-c:v", "rv10", "-g", "10", "-c:a", "ac3", "-ac", "2", "-b:a", "96k"],
    "rv20_real144.rm": VIDEO + ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000",
                                "-c:v", "rv20", "-g", "10", "-c:a", "real_144", "-ac", "1"],
}


# --- reading and writing RealMedia ---

def read_rm(data):
    """(header chunks as (id, body) in order, packets as (stream, ts, flags, payload))."""
    headers, packets = [], []
    pos = 0
    while pos + 10 <= len(data):
        cid, size, _ = struct.unpack_from(">4sIH", data, pos)
        if cid == b"DATA":
            count = struct.unpack_from(">I", data, pos + 10)[0]
            p = pos + 18
            for _ in range(count):
                if p + 12 > len(data):
                    break
                _, length, stream, ts, _, flags = struct.unpack_from(">HHHIBB", data, p)
                packets.append((stream, ts, flags, data[p + 12:p + length]))
                p += length
        elif cid != b"INDX":
            headers.append((cid, data[pos + 10:pos + size]))
        if size < 10:
            break
        pos += size
    return headers, packets


def chunk(cid, body):
    return cid + struct.pack(">IH", 10 + len(body), 0) + body


def packet_bytes(stream, ts, flags, payload):
    return struct.pack(">HHHIBB", 0, 12 + len(payload), stream, ts, 0, flags) + payload


def write_rm(headers, data_chunks, index_stream=None):
    """The file of the header chunks, the data chunks (lists of packets) and, for index_stream, an
    index of its key packets; the properties chunk gets the counts and offsets of what is written."""
    all_packets = [p for c in data_chunks for p in c]
    head = b"".join(chunk(cid, body) for cid, body in headers if cid != b"PROP")
    prop_body = dict(headers)[b"PROP"]
    prop_size = 10 + len(prop_body)
    data_offset = len(chunk(b".RMF", dict(headers)[b".RMF"])) + prop_size + len(head) - len(
        chunk(b".RMF", dict(headers)[b".RMF"]))
    start = data_offset
    data, index_entries, number = b"", [], 0
    for n, packets in enumerate(data_chunks):
        body = b"".join(packet_bytes(*p) for p in packets)
        here = start + len(data)
        pos = here + 18
        for p in packets:
            if p[0] == index_stream and p[2] & 2:
                index_entries.append((p[1], pos, number))
            pos += 12 + len(p[3])
            number += 1
        next_header = here + 18 + len(body) if n + 1 < len(data_chunks) else 0
        data += b"DATA" + struct.pack(">IHII", 18 + len(body), 0, len(packets), next_header) + body
    index = b""
    if index_stream is not None:
        entries = b"".join(struct.pack(">HIII", 0, ts, off, num) for ts, off, num in index_entries)
        index = chunk(b"INDX", struct.pack(">IHI", len(index_entries), index_stream, 0) + entries)
    fields = list(struct.unpack_from(">9IHH", prop_body))
    fields[2] = max(12 + len(p[3]) for p in all_packets)
    fields[4] = len(all_packets)
    fields[7] = start + len(data) if index else 0
    fields[8] = start
    prop = chunk(b"PROP", struct.pack(">9IHH", *fields) + prop_body[40:])
    rmf = chunk(b".RMF", dict(headers)[b".RMF"])
    rest = b"".join(chunk(cid, body) for cid, body in headers if cid not in (b".RMF", b"PROP"))
    assert len(rmf) + len(prop) + len(rest) == start
    return rmf + prop + rest + data + index


def number(value):
    return struct.pack(">H", 0x4000 | value) if value < 0x4000 else struct.pack(">I", value)


def whole_frame(payload):
    """The frame of one of ffmpeg's video packets (each one frame as a last part at offset 0) and
    its picture number."""
    assert payload[0] & 0xC0 == 0x80
    pos = 2
    for _ in range(2):
        pos += 2 if struct.unpack_from(">H", payload, pos)[0] & 0x4000 else 4
    return payload[pos + 1:], payload[pos]


def video_stream(headers):
    for cid, body in headers:
        if cid == b"MDPR" and b"video/x-pn-realvideo" in body:
            return struct.unpack_from(">H", body)[0]
    raise ValueError("no video stream")


def split_frames(headers, packets):
    """Each video frame of 30 bytes or more in three packets: two parts, then the last part."""
    video, out = video_stream(headers), []
    for stream, ts, flags, payload in packets:
        frame, picture = whole_frame(payload) if stream == video else (None, 0)
        if frame is None or len(frame) < 30:
            out.append((stream, ts, flags, payload))
            continue
        cuts = [0, len(frame) // 3, 2 * len(frame) // 3, len(frame)]
        for i in range(3):
            last = i == 2
            kind = 0x80 if last else 0x00
            offset = cuts[i]
            stored = len(frame) - offset if last else offset
            head = bytes([kind | 0x02, i + 1]) + number(len(frame)) + number(stored) + bytes([picture])
            out.append((stream, ts, flags, head + frame[cuts[i]:cuts[i + 1]]))
    return out


def several_frames(headers, packets):
    """Two consecutive non-key video frames in one packet, each with its own time (0xC0)."""
    video, out, waiting = video_stream(headers), [], None
    for stream, ts, flags, payload in packets:
        if stream == video and flags & 2 and waiting is not None:
            out[out.index(None)] = waiting
            waiting = None
        if stream != video or flags & 2:
            out.append((stream, ts, flags, payload))
            continue
        frame, picture = whole_frame(payload)
        part = bytes([0xC0]) + number(len(frame)) + number(ts) + bytes([picture]) + frame
        if waiting is None:
            waiting = (stream, ts, flags, part)
            out.append(None)  # its place in the file
        else:
            out[out.index(None)] = (waiting[0], waiting[1], waiting[2], waiting[3] + part)
            waiting = None
    if waiting is not None:
        out[out.index(None)] = waiting
    return out


def with_codec(headers, packets, codec, coded_size=None):
    """The video stream's codec code replaced; with coded_size (3-bit width and height codes),
    the first key frame codes that size where a RealVideo 4 frame does."""
    video = video_stream(headers)
    out_headers = []
    for cid, body in headers:
        if cid == b"MDPR" and b"video/x-pn-realvideo" in body:
            at = body.index(b"VIDO") + 4
            body = body[:at] + codec + body[at + 4:]
        out_headers.append((cid, body))
    out = list(packets)
    if coded_size is not None:
        n = next(i for i, p in enumerate(out) if p[0] == video and p[2] & 2)
        stream, ts, flags, payload = out[n]
        frame, picture = whole_frame(payload)
        head = payload[:len(payload) - len(frame)]
        bits = int.from_bytes(frame[:4], "big") & ~0x3F | coded_size[0] << 3 | coded_size[1]
        out[n] = (stream, ts, flags, head + bits.to_bytes(4, "big") + frame[4:])
    return out_headers, out


# --- what ffmpeg reads ---

def ffmpeg_reading(path):
    video = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0:v", "-c", "copy",
                            "-f", "data", "-"], check=True, capture_output=True).stdout
    with open(path + ".video", "wb") as f:
        f.write(video)
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                            "packet=dts,size,flags", "-of", "csv=p=0", path],
                           check=True, capture_output=True, text=True).stdout
    lines = []
    for row in probe.split():
        dts, size, flags = row.split(",")[:3]
        lines.append("%s %s %s" % (dts, size, "K" if "K" in flags else "_"))
    with open(path + ".packets", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(path + ".audiopackets", "w") as f:
        f.write("%d\n" % packet_counts(path).get("audio", 0))
    codec = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name",
                            "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout.strip()
    if codec == "ac3":
        ac3 = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0:a", "-c", "copy",
                              "-f", "ac3", "-"], check=True, capture_output=True).stdout
        with open(path + ".ac3", "wb") as f:
            f.write(ac3)
    return len(lines)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, args in MADE.items():
        ffmpeg(os.path.join(out_dir, name), *args, "-t", SECONDS)
    with open(os.path.join(out_dir, "rv10_ac3.rm"), "rb") as f:
        headers, packets = read_rm(f.read())
    rewrites = {
        "split.rm": (headers, [split_frames(headers, packets)], None),
        "several.rm": (headers, [several_frames(headers, packets)], None),
        "rv30.rm": with_codec(headers, packets, b"RV30") + (None,),
        "rv40.rm": with_codec(headers, packets, b"RV40", coded_size=(3, 3)) + (None,),
        "chunks.rm": (headers, [packets[:len(packets) // 2], packets[len(packets) // 2:]], video_stream(headers)),
    }
    for name, (h, chunks, index_stream) in rewrites.items():
        if chunks and isinstance(chunks[0], tuple):
            chunks = [chunks]
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(write_rm(h, chunks, index_stream))
    bytes_from = {"chunks.rm": "rv10_ac3.rm"}
    times_from = {"chunks.rm": "rv10_ac3.rm", "rv30.rm": "rv10_ac3.rm", "rv40.rm": "rv10_ac3.rm"}
    lines = []
    for name in list(MADE) + list(rewrites):
        count = ffmpeg_reading(os.path.join(out_dir, name))
        lines.append("%s %d %s %s" % (name, count, bytes_from.get(name, name), times_from.get(name, name)))
    write_listing(out_dir, lines)


if __name__ == "__main__":
    main()
