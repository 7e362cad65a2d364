"""Writes DVD2AVI project files for MPEG-2 video: scans the start codes of an elementary stream or
of the video (stream 0xE0) of a program stream, which may be split over several files, and lists
each GOP (file index and 2048-byte sector of the pack or header where it starts) with one picture
code per picture (bit 1 top field first, bit 0 repeat first field), in display order within each
GOP, which is the order in which the project source numbers pictures."""

import struct


class Picture:
    def __init__(self, temporal_reference, coding_type):
        self.temporal_reference = temporal_reference
        self.coding_type = coding_type
        self.code = 0


def _video_bytes(data, program_stream):
    """(bytes of video, position in `data` of the pack or header holding each video byte's start)"""
    if not program_stream:
        return data, None
    video = bytearray()
    origins = []  # (index in video, pack start in data)
    pos, pack = 0, 0
    n = len(data)
    while pos + 4 <= n:
        if data[pos:pos + 3] != b"\0\0\1":
            pos += 1
            continue
        code = data[pos + 3]
        if code == 0xBA:
            pack = pos
            stuffing = data[pos + 13] & 7 if pos + 13 < n else 0
            pos += 14 + stuffing
            continue
        if code < 0xBB or pos + 6 > n:
            pos += 1
            continue
        length = struct.unpack(">H", data[pos + 4:pos + 6])[0]
        end = pos + 6 + length
        if code == 0xE0 and pos + 9 <= n:
            header = data[pos + 8]
            origins.append((len(video), pack))
            video += data[pos + 9 + header:end]
        pos = end
    return bytes(video), origins


def _origin(origins, index):
    lo, hi = 0, len(origins) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if origins[mid][0] <= index:
            lo = mid
        else:
            hi = mid - 1
    return origins[lo][1]


def scan(data, program_stream):
    """[(position in data, [Picture...])] per GOP, in stream order."""
    video, origins = _video_bytes(data, program_stream)
    gops = []
    pending_start = None
    current = None
    first_field_pending = False
    pos = video.find(b"\0\0\1")
    while pos >= 0 and pos + 4 <= len(video):
        code = video[pos + 3]
        if code == 0xB3 and pending_start is None:
            pending_start = pos
        elif code == 0xB8:
            start = pos if pending_start is None else pending_start
            where = start if origins is None else _origin(origins, start)
            gops.append((where, []))
            pending_start = None
        elif code == 0x00 and gops:
            tr = (video[pos + 4] << 2) | (video[pos + 5] >> 6)
            ptype = (video[pos + 5] >> 3) & 7
            current = Picture(tr, ptype)
            gops[-1][1].append(current)
        elif code == 0xB5 and current is not None and (video[pos + 4] >> 4) == 8:
            ext = video[pos + 4:pos + 9]
            structure = ext[2] & 3
            tff = (ext[3] >> 7) & 1
            rff = (ext[3] >> 1) & 1
            current.code = (tff << 1) | rff
            if structure != 3:  # a field picture: the second field is one picture with the first
                if first_field_pending:
                    gops[-1][1].pop()
                first_field_pending = not first_field_pending
            current = None
        pos = video.find(b"\0\0\1", pos + 3)
    for _, pictures in gops:
        pictures.sort(key=lambda p: p.temporal_reference)
    return gops


def write_project(path, files, program_stream, frame_rate, idct=1, crop=(0, 0, 0, 0), field_operation=0,
                  luminance=(128, 0), windows_names=None):
    """Scans `files` (read as one stream) and writes the project at `path`; returns the picture codes."""
    data = b"".join(open(f, "rb").read() for f in files)
    sizes = [len(open(f, "rb").read()) for f in files]
    gops = scan(data, program_stream)
    names = windows_names or files
    lines = ["DVD2AVIProjectFile", str(len(names))]
    lines += ["%d %s" % (len(n), n) for n in names]
    lines += ["", "Stream_Type=%d,0,0" % (1 if program_stream else 0), "iDCT_Algorithm=%d" % idct,
              "YUVRGB_Scale=1", "Luminance=%d,%d" % luminance,
              "Picture_Size=%d,%d,%d,%d,0,0" % crop, "Field_Operation=%d" % field_operation,
              "Frame_Rate=%d" % frame_rate, "Location=0,0,0,0", ""]
    codes = []
    for where, pictures in gops:
        index, local = 0, where
        while index + 1 < len(sizes) and local >= sizes[index]:
            local -= sizes[index]
            index += 1
        entry = ["7", str(index), "%X" % (local // 2048)]
        entry += [str(p.code & 3) for p in pictures]
        codes += [p.code & 3 for p in pictures]
        lines.append(" ".join(entry))
    lines.append("9")
    with open(path, "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")
    return codes
