"""The fuzz targets' seed inputs, made at test time: the media the tests' fixture scripts make
(ffmpeg, dvdauthor, vcdimager, sox, our writers) cut to what each target reads, and crafted cases
of known faults. Each target's seeds go to OUTDIR/TARGET/; files a seed names (the DVD2AVI
projects' videos, by their Z: names) go to OUTDIR/files/, the folder scripts/fuzz runs the targets in.

usage: make_seeds.py OUTDIR [CORPORA]   (CORPORA: the shared real-world corpora, when there)"""

import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, HERE)
for family in ("d2v", "avi", "realmedia", "disc", "shoutcast"):
    sys.path.insert(0, os.path.join(TESTS, "playback", "filters", family))
sys.path.insert(0, os.path.join(TESTS, "support"))
import d2vwriter  # noqa: E402
import icyserver  # noqa: E402
import make_disc_fixtures  # noqa: E402
import make_avi_fixtures  # noqa: E402
import make_rm_fixtures  # noqa: E402
import mediafixtures  # noqa: E402
from mediafixtures import run_ffmpeg as ffmpeg  # noqa: E402
import mpeg2writer  # noqa: E402

out = os.path.abspath(sys.argv[1])
corpora = sys.argv[2] if len(sys.argv) > 2 and os.path.isdir(sys.argv[2]) else None
files = os.path.join(out, "files")
os.makedirs(files, exist_ok=True)


def seed(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


BITEXACT = ["-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact"]
MPEG2 = ["-c:v", "mpeg2video", "-g", "6", "-bf", "2", "-sc_threshold", "1000000000", "-q:v", "4"]


def d2v_seeds():
    es = os.path.join(files, "small.m2v")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-t", "0.5", *MPEG2, "-flags", "+cgop+ilme+ildct",
           *BITEXACT, "-f", "mpeg2video", es)
    # The video stream's slices counted by row: in pieces of 1, 7 and 256 bytes (the first byte), for
    # half the bytes and for a share of about a third (the second byte).
    for piece, share in ((0, 0), (6, 89), (255, 0)):
        seed("slice_row_bytes", "es-%d-%d" % (piece + 1, share), bytes([piece, share]) + read(es))
    ps = os.path.join(files, "small.vob")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-f", "lavfi", "-i", "sine", "-t", "0.5", *MPEG2,
           "-c:a", "mp2", *BITEXACT, "-f", "vob", ps)
    crafted = mpeg2writer.intra_stream(48, 48, 1, 3, [(1, [1, 1, 1]), (2, [1, 1, 1]), (3, [1, 1, 1])])
    # Crafted (faults filed with the fuzzing work): the largest coded size the extension can say.
    huge = mpeg2writer.intra_stream(16383, 16383, 1, 3, [(1, [1])])
    field = mpeg2writer.intra_stream(48, 48, 1, 1, [(1, [1, 1, 1]), (2, [1])])
    for name, data, flags in (("es", read(es), 0), ("ps", read(ps), 1), ("es-reference", read(es), 6),
                              ("intra-48", crafted, 2), ("field-row-past-planes-48x48", field, 2),
                              ("huge-16383", huge, 2)):
        seed("d2v_decoder", name, bytes([flags]) + data)
        if name in ("intra-48", "field-row-past-planes-48x48", "huge-16383"):
            path = os.path.join(files, name + ".m2v")
            with open(path, "wb") as f:
                f.write(data)
    projects = (("es", ["small.m2v"], False, {}), ("ps", ["small.vob"], True, {}),
                ("crop", ["small.m2v"], False, {"crop": (8, 8, 8, 8), "luminance": (120, 16), "idct": 3}),
                ("two-files", ["small.m2v", "small.m2v"], False, {"field_operation": 1}),
                ("field-row-past-planes-48x48", ["field-row-past-planes-48x48.m2v"], False, {}),
                ("huge-16383", ["huge-16383.m2v"], False, {}))
    for name, videos, program_stream, options in projects:
        path = os.path.join(out, "project.tmp")
        cwd = os.getcwd()
        os.chdir(files)
        try:
            # A project names its videos on a drive, as the source opens no other names; Z: is the
            # Unix root, as under Wine.
            drive_names = ["Z:" + os.path.join(files, video) for video in videos]
            d2vwriter.write_project(path, videos, program_stream, 25000, windows_names=drive_names, **options)
        finally:
            os.chdir(cwd)
        seed("d2v_project", name + ".d2v", read(path))
        os.remove(path)


def corpus(relative):
    """A corpus file's bytes, or None without the corpora."""
    path = os.path.join(corpora, relative) if corpora else None
    return read(path) if path and os.path.isfile(path) else None


def subpicture_units(sub):
    """The DVD sub-picture units of a .sub file: packs of private stream 1, their payloads joined
    until each unit's size field is reached."""
    units, unit = [], b""
    for at in range(0, len(sub) - 2047, 2048):
        pack = sub[at:at + 2048]
        pes = 14 + (pack[13] & 7)
        end = pes + 6 + struct.unpack(">H", pack[pes + 4:pes + 6])[0]
        unit += pack[pes + 9 + pack[pes + 8] + 1:end]
        if len(unit) >= 2 and len(unit) >= struct.unpack(">H", unit[:2])[0]:
            units.append(unit[:struct.unpack(">H", unit[:2])[0]])
            unit = b""
    return units


def mpeg_seeds():
    for name, options in (("vob", ["-f", "vob"]), ("mpeg1", ["-c:v", "mpeg1video", "-f", "mpeg"]),
                          ("mpeg2-ps", ["-c:v", "mpeg2video", "-f", "dvd"])):
        path = os.path.join(out, "system.tmp")
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "0.2", *options, *BITEXACT, path)
        data = read(path)
        os.remove(path)
        for at in range(0, min(len(data), 3 * 2048), 2048):
            seed("mpeg_system_headers", "%s-%d" % (name, at // 2048), data[at:at + 2048])
    sub = corpus("media/subtitles-rs/example.sub")
    if sub:
        seed("mpeg_system_headers", "subpicture-pack", sub[:2048])
        for i, unit in enumerate(subpicture_units(sub)[:4]):
            seed("dvd_subpicture", "corpus-%d" % i, struct.pack("<HH", 720, 576) + unit)
    # A crafted unit: a 4x2 area of two fields, each a run of four pixels of colour 1.
    pixels = bytes([0x41, 0x00, 0x41, 0x00])
    control = bytes([0x00, 0x00]) + struct.pack(">H", 4 + len(pixels)) + bytes(
        [0x01, 0x03, 0x32, 0x10, 0x04, 0xF0, 0xF0, 0x05, 0x00, 0x10, 0x03, 0x00, 0x10, 0x01, 0x06, 0x00, 0x04, 0x00,
         0x06, 0xFF])
    stop = bytes([0x00, 0x40]) + struct.pack(">H", 4 + len(pixels) + len(control)) + bytes([0x02, 0xFF])
    body = pixels + control + stop
    unit = struct.pack(">HH", 4 + len(body), 4 + len(pixels)) + body
    seed("dvd_subpicture", "crafted", struct.pack("<HH", 64, 48) + unit)


def realvideo_packet_seeds():
    seed("rv_packet", "whole", bytes([0x40, 0x01]) + bytes(16))
    seed("rv_packet", "part", bytes([0x00, 0x02, 0x40, 0x20, 0x00, 0x00, 0x00, 0x00]) + bytes(32))
    seed("rv_packet", "last-part", bytes([0x80, 0x41, 0x00, 0x30, 0x00, 0x10, 0x00, 0x05]) + bytes(32))
    seed("rv_packet", "several", bytes([0xC0, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01]) + bytes(40))


def iso2022jp_seeds():
    text = "Tidelark の更新: 新着記事 ｶﾀｶﾅ と ①②"
    seed("iso2022jp", "mixed", text.encode("iso2022_jp_ext", "replace"))
    seed("iso2022jp", "kana", "ｱｲｳ 半角".encode("iso2022_jp_ext"))
    seed("iso2022jp", "plain", "年月日 2026".encode("iso2022_jp"))


def ansi_to_utf8_seeds():
    seed("ansi_to_utf8", "mixed", "<p>新しい記事。release update feed reader.</p> ｱｲｳ ①".encode("cp932"))
    seed("ansi_to_utf8", "stray-lead", b"abcdefghijklmnopq\x81")


def flic_seeds():
    sys.path.insert(0, os.path.join(os.path.dirname(TESTS), "demo"))
    import flicwriter
    path = os.path.join(out, "flic.tmp")
    for name, args in (("keys.flc", (48, 32, 12, 5, 40, False)), ("keys.fli", (40, 24, 8, 4, 5, True))):
        flicwriter.write(path, *args)
        seed("flic", name, read(path))
    os.remove(path)
    for name in ("hopper.fli", "a.fli", "2422.flc", "fli_oob_02r00.fli", "fli_oob_04r00.fli"):
        data = corpus("media/pillow/" + name)
        if data and len(data) < 200000:
            seed("flic", name, data)


def made(*args):
    """The bytes ffmpeg makes of the arguments (the output's format among them)."""
    path = os.path.join(out, "made.tmp")
    mediafixtures.ffmpeg(path, *args)
    data = read(path)
    os.remove(path)
    return data


SMALL_VIDEO = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=10"]
SMALL_AUDIO = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000"]


def with_empty_stream_name(avi):
    """The first stream's reserved JUNK becomes an empty "strn" followed by a shorter JUNK."""
    data = bytearray(avi)
    at = data.find(b"JUNK", data.find(b"strl"))
    size = struct.unpack_from("<I", data, at + 4)[0]
    data[at:at + 16] = b"strn" + struct.pack("<I", 0) + b"JUNK" + struct.pack("<I", size - 8)
    return bytes(data)


def avi_seeds():
    mjpeg = made(*SMALL_VIDEO, *SMALL_AUDIO, "-t", "0.6", "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "20",
                 "-c:a", "pcm_s16le", "-ac", "1", "-f", "avi")
    seed("avi", "mjpeg_pcm.avi", mjpeg)
    seed("avi", "opendml.avi", make_avi_fixtures.to_opendml(mjpeg))
    seed("avi", "noindex.avi", make_avi_fixtures.without_index(mjpeg))
    seed("avi", "empty-stream-name.avi", with_empty_stream_name(mjpeg))
    seed("avi", "msvideo1_mp3.avi", made(*SMALL_VIDEO, *SMALL_AUDIO, "-t", "0.6", "-c:v", "msvideo1", "-c:a",
                                         "libmp3lame", "-f", "avi"))
    for name in ("fq/avc.avi", "fq/mp3.avi", "fq/pcm.avi", "fq/flac.avi", "hachoir/smallville.s03e02.avi"):
        data = corpus("media/" + name)
        if data:
            seed("avi", os.path.basename(name), data)


def type_specific_data(headers):
    """(mime type, type-specific bytes) of each MDPR chunk."""
    for cid, body in headers:
        if cid != b"MDPR":
            continue
        at = 30
        name = body[at]
        at += 1 + name
        mime = body[at + 1:at + 1 + body[at]]
        at += 1 + body[at]
        size = struct.unpack_from(">I", body, at)[0]
        yield mime, body[at + 4:at + 4 + size]


def realmedia_seeds():
    sine = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000"]
    rv10 = made(*SMALL_VIDEO, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "0.6", "-c:v", "rv10",
                "-g", "3", "-c:a", "ac3", "-ac", "1", "-b:a", "64k", "-f", "rm")
    seed("realmedia", "rv10_ac3.rm", rv10)
    seed("realmedia", "rv20_real144.rm", made(*SMALL_VIDEO, *sine, "-t", "0.6", "-c:v", "rv20", "-g", "3", "-c:a",
                                             "real_144", "-ac", "1", "-f", "rm"))
    headers, packets = make_rm_fixtures.read_rm(rv10)
    rewrites = {
        "split.rm": (headers, [make_rm_fixtures.split_frames(headers, packets)], None),
        "several.rm": (headers, [make_rm_fixtures.several_frames(headers, packets)], None),
        "rv30.rm": make_rm_fixtures.with_codec(headers, packets, b"RV30") + (None,),
        "rv40.rm": make_rm_fixtures.with_codec(headers, packets, b"RV40", coded_size=(3, 3)) + (None,),
        "chunks.rm": (headers, [packets[:len(packets) // 2], packets[len(packets) // 2:]],
                      make_rm_fixtures.video_stream(headers)),
    }
    for name, (h, chunks, index_stream) in rewrites.items():
        if chunks and isinstance(chunks[0], tuple):
            chunks = [chunks]
        seed("realmedia", name, make_rm_fixtures.write_rm(h, chunks, index_stream))
    # Crafted (a fault filed with the fuzzing work): last parts whose offset is their frame length,
    # each finishing a zero-filled frame as long as it claims, many in one packet.
    video = make_rm_fixtures.video_stream(headers)
    empty_part = bytes([0x82, 1]) + make_rm_fixtures.number(20000) + make_rm_fixtures.number(0) + b"\0"
    crafted = [(video, 40 * i, 2, empty_part * 200) for i in range(3)]
    seed("realmedia", "empty-last-parts.rm", make_rm_fixtures.write_rm(headers, [crafted], None))
    data = corpus("media/hachoir/firstrun.rm")
    if data:
        seed("realmedia", "firstrun.rm", data[:24000])
    with_codec = make_rm_fixtures.with_codec(headers, packets, b"RV30")[0]
    rv20_headers = make_rm_fixtures.read_rm(read(os.path.join(out, "realmedia", "rv20_real144.rm")))[0]
    real_headers = headers + with_codec + rv20_headers + (make_rm_fixtures.read_rm(data)[0] if data else [])
    for n, (mime, specific) in enumerate(type_specific_data(real_headers)):
        if mime == b"video/x-pn-realvideo":
            seed("rv_stream_header", "stream-%d" % n, specific)
        elif mime == b"audio/x-pn-realaudio":
            # As the splitter hands it on: a wave format whose extra bytes are the header.
            seed("ra_stream_header", "stream-%d" % n, struct.pack("<HHIIHHH", 0, 1, 8000, 1000, 20, 0, len(specific))
                 + specific)
    # RealAudio 4 and 5 headers of their documented layout, for the codecs that carry extra data.
    for version in (4, 5):
        body = bytearray(96)
        body[0:4] = b".ra\xfd"
        struct.pack_into(">H", body, 4, version)
        struct.pack_into(">H", body, 16, version)
        struct.pack_into(">H", body, 22, 6)  # flavour
        struct.pack_into(">I", body, 24, 600)  # coded frame size
        struct.pack_into(">H", body, 40, 16)  # sub-packet height
        struct.pack_into(">H", body, 44, 150)  # sub-packet size
        if version == 5:
            struct.pack_into(">I", body, 74, 8)
        else:
            body[56:69] = b"\x04Int4\x04cook\0\0\0"  # interleaver and codec names, 3 bytes more
            struct.pack_into(">I", body, 69, 8)
        seed("ra_stream_header", "crafted-v%d" % version, struct.pack("<HHIIHHH", 0, 2, 44100, 8000, 600, 0, len(body))
             + bytes(body))


def address_seeds():
    for i, text in enumerate(["http://example.com/feed.rdf", "https://user:pw@[::ffff:127.0.0.1]:8443/a?b#c",
                              "http://0x7f.1/", "http://[fe80::1%25]/", "file:///C:/feeds/a.xml", "C:\\feeds\\a.xml",
                              "\\\\host\\share\\x", "http://10.0.0.1:80/", "ftp://[::1]/x", "http://a b/%zz\x01"]):
        seed("address", "address-%d" % i, text.encode("latin-1"))


def http_response_seeds():
    # The replies of the HTTP tests (tests/platform/net, tests/tools/httpfetch_check.py) and
    # crafted framings. Each seed: a flags byte (bit 0: an answer to HEAD; the rest: the body's read
    # size), the connection's piece size (0: all that is asked for), then the server's bytes.
    filler = b"X-Filler: " + b"f" * 990 + b"\r\n"
    replies = {
        "page": b"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n<rss></rss>\n",
        "headers": b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=EUC-JP\r\n"
                   b"Last-Modified: Tue, 01 Mar 2005 12:00:00 GMT\r\nContent-Length: 15\r\n\r\n<html>\xc6\xfc</html>",
        "chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   b"5\r\n<rss>\r\n3;name=value\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n",
        "chunked-cut": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<rss>\r\n10\r\nabc",
        "chunked-no-size": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
        "redirect": b"HTTP/1.1 302 Found\r\nLocation: /page.xml\r\nContent-Length: 0\r\n\r\n",
        "not-modified": b"HTTP/1.1 304 Not Modified\r\nDate: Tue, 01 Mar 2005 12:00:00 GMT\r\n\r\n",
        "until-close": b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<a/><a/><a/>",
        "huge-length": b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2147483648\r\n\r\n<a/><a/>",
        "head-inside-cap": b"HTTP/1.1 200 OK\r\n" + filler * 60 + b"X-Last: here\r\nContent-Length: 4\r\n\r\nbody",
        "endless-header": b"HTTP/1.1 200 OK\r\n" + filler * 70,
        "interim": b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
        "interim-many": b"HTTP/1.1 100 Continue\r\n\r\n" * 3000 + b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
        "icy": b"ICY 200 OK\r\nicy-name: Station\r\nicy-metaint: 8192\r\n\r\n\xff\xfb\x90\x00",
        "bare-lf-folded": b"HTTP/1.1 200 OK\nContent-Type: text/xml;\n charset=UTF-8\n\tmore\nContent-Length: 3\n\nabc",
        "no-status": b"HTTP/1.1 OK\r\n\r\n",
    }
    for name, reply in replies.items():
        seed("http_response", name, bytes([0x20, 0]) + reply)
    for name, flags, piece in (("page-head", 0x21, 0), ("chunked-bytewise", 0x00, 1), ("chunked-pieces", 0x0A, 7),
                               ("headers-pieces", 0x3E, 3)):
        source = {"page-head": "page", "chunked-bytewise": "chunked", "chunked-pieces": "chunked",
                  "headers-pieces": "headers"}[name]
        seed("http_response", name, bytes([flags, piece]) + replies[source])


def cdtext_packs(kind, texts, block=0, double_byte=False):
    """The packs of one text type for tracks 0 (the disc), 1, 2, ..., as a drive reports them."""
    run, track_at, position_at = b"", [], []
    for t, text in enumerate(texts):
        for c in range(len(text) + 1):
            run += text[c:c + 1] if c < len(text) else b"\0"
            track_at.append(t)
            position_at.append(c)
    packs = b""
    for n, at in enumerate(range(0, len(run), 12)):
        head = bytes([kind, track_at[at], n & 0xFF, (0x80 if double_byte else 0) | block << 4 | min(position_at[at], 15)])
        packs += head + run[at:at + 12].ljust(12, b"\0") + b"\0\0"
    return packs


def cdtext_seeds():
    for name, last, packs in (
            ("titles", 3, cdtext_packs(0x80, [b"Album", b"One", b"Two", b"Three"]) +
             cdtext_packs(0x81, [b"Band", b"\t", b"Guest", b"\t"])),
            ("long", 2, cdtext_packs(0x80, [b"A title longer than one pack can hold", b"x" * 40, b""])),
            ("block1", 2, cdtext_packs(0x80, [b"Disc", b"A", b"B"], block=1) + cdtext_packs(0x8E, [b"0123456789012"])),
            ("double-byte", 1, cdtext_packs(0x80, ["盤".encode("shift_jis"), "曲".encode("shift_jis")], double_byte=True))):
        head = struct.pack(">H", len(packs) + 2) + b"\0\0"
        seed("cdtext", name, bytes([last - 1]) + head + packs)


SUBTITLES = {
    "subrip": ([".srt"], [b"1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Hello</i> <font color=\"#ff0000\">there</font>\r\n\r\n"
                          b"2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\nlines\r\n"]),
    "oldsubrip": ([], [b"[00:00:01]\r\nOne line[br]two\r\n[00:00:03]\r\n\r\n[00:00:04]\r\nNext\r\n"]),
    "subviewer": ([], [b"[INFORMATION]\r\n[TITLE]x\r\n[END INFORMATION]\r\n[SUBTITLE]\r\n"
                       b"00:00:01.00,00:00:02.50\r\nOne[br]two\r\n\r\n00:00:03.00,00:00:04.00\r\nThree\r\n"]),
    "microdvd": ([".sub"], [b"{1}{25}{y:i}Hello|{c:$0000ff}world\r\n{30}{60}{f:Arial}{s:20}Next\r\n"]),
    "sami": ([".smi"], [b"<SAMI><HEAD><STYLE>.KRCC {Name:Korean; lang:ko-KR;}</STYLE></HEAD><BODY>"
                        b"<SYNC Start=1000><P Class=KRCC>Hello<br>there<SYNC Start=2000><P Class=KRCC>&nbsp;"
                        b"</BODY></SAMI>\r\n"]),
    "vplayer": ([".txt"], [b"0:00:01:One line|two\r\n0:00:03:Three\r\n"]),
    "ssa": ([".ssa", ".ass"], [b"[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 640\r\n\r\n[V4+ Styles]\r\n"
                               b"Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Alignment\r\n"
                               b"Style: Default,Arial,20,&H00FFFFFF,0,2\r\n\r\n[Events]\r\n"
                               b"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
                               b"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}Bold{\\b0} \\Nnext\r\n"]),
}


def subtitle_seeds():
    for form, (extensions, crafted) in SUBTITLES.items():
        for i, text in enumerate(crafted):
            seed("subtitle_" + form, "crafted-%d" % i, b"\0" + text)
        seed("subtitle_" + form, "crafted-shift-jis", b"\2" + crafted[0].replace(b"Hello", "こんにちは".encode("shift_jis")))
        seed("subtitle_" + form, "crafted-utf8", b"\0\xef\xbb\xbf" + crafted[0].replace(b"Hello", "こんにちは".encode()))
        seed("subtitle_" + form, "crafted-utf16", b"\0\xff\xfe" + crafted[0].decode("latin-1").encode("utf-16-le"))
        if not corpora:
            continue
        for folder, _, names in sorted(os.walk(os.path.join(corpora, "subtitles"))):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.splitext(name)[1].lower() in extensions and os.path.getsize(path) < 64 * 1024:
                    seed("subtitle_" + form, "corpus-" + name, b"\0" + read(path))


def titleset_seeds():
    magic = b"DVDVIDEO-VTS"
    walk = bytes([1, 0, 0, 4, 0, 0, 1, 5, 0, 6, 0, 0, 1, 0xFF, 0x7F, 7, 0xFF, 0xFF])
    for name, sizes in (("menus-and-title", [2, 3, 3]), ("title-only", [0, 4]), ("one-file", [5]),
                        ("odd-size", [1, 0x8002]), ("many", [1, 1, 1, 1, 1, 1, 1])):
        seed("titleset", name, magic + bytes([len(sizes)]) + b"".join(struct.pack("<H", s) for s in sizes) + walk)


def ac3dts_seeds():
    for name, args in (("stereo.ac3", ["-c:a", "ac3", "-ac", "2", "-f", "ac3"]),
                       ("mono.ac3", ["-c:a", "ac3", "-ac", "1", "-b:a", "64k", "-f", "ac3"]),
                       ("dts.dts", ["-strict", "-2", "-c:a", "dca", "-ar", "48000", "-ac", "2", "-f", "dts"])):
        data = made("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "0.1", *args)
        seed("ac3dts_header", name, data[:64])
        if name == "stereo.ac3":  # the byte-swapped form
            seed("ac3dts_header", "swapped.ac3", b"".join(data[i + 1:i + 2] + data[i:i + 1] for i in range(0, 64, 2)))
    data = corpus("media/mutagen/silence-44-s.ac3")
    if data:
        seed("ac3dts_header", "corpus.ac3", data[:64])


def icy_seeds():
    """ICY replies of ffmpeg's MP3 streams, their metadata in step and out of step; the first byte
    of each says how the connection hands them on."""
    def reply(headers, audio, interval, titles):
        body = b""
        for i in range(0, len(audio), interval or len(audio)):
            body += audio[i:i + (interval or len(audio))]
            if interval:
                body += icyserver.metadata_block(titles[i // interval % len(titles)])
        return headers + body
    for kbps, rate in ((128, 44100), (64, 22050)):
        audio = made("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=%d" % rate, "-t", "0.5", "-ac", "2",
                     "-c:a", "libmp3lame", "-b:a", "%dk" % kbps, "-write_xing", "0", "-id3v2_version", "0",
                     "-f", "mp3")
        icy = b"ICY 200 OK\r\nicy-name:Tidelark\r\nicy-br:%d\r\n" % kbps
        seed("icy_reply", "plain-%d" % kbps, b"\0" + icy + b"\r\n" + audio)
        seed("icy_reply", "metaint-%d" % kbps,
             b"\0" + reply(icy + b"icy-metaint:1000\r\n\r\n", audio, 1000, ["Song 1", "", "A longer title " * 8]))
        seed("icy_reply", "metaint-trickled-%d" % kbps,
             b"\x07" + reply(icy + b"icy-metaint:700\r\n\r\n", audio[:6000], 700, ["Song 2"]))
        # A block out of step, in the second interval, and the reply ending in an error.
        headers = icy + b"icy-metaint:1000\r\n\r\n"
        cut = reply(headers, audio[:3000], 1000, ["Song 3"])
        at = len(headers) + 1000 + len(icyserver.metadata_block("Song 3")) + 300
        seed("icy_reply", "out-of-step-%d" % kbps, b"\x80" + cut[:at] + icyserver.metadata_block("Y") + cut[at:])
    seed("icy_reply", "http10", b"\0HTTP/1.0 200 OK\r\nicy-br:128\r\nicy-metaint:8192\r\n\r\n\xff\xfb\x90\x64")


CDXA_HEADER = 44


def video_cd_seeds():
    """Video-CD and SVCD track files of vcdimager's images, cut to their first sectors from a
    little before the first pack, and CDXA files of sectors that open other streams."""
    work = os.path.join(out, "vcd.tmp")
    os.makedirs(work, exist_ok=True)
    make_disc_fixtures.make_video_cds(work, seconds=0.5)
    sector = make_disc_fixtures.RAW_SECTOR
    for name in ("VCD.DAT", "SVCD.DAT"):
        raw = read(os.path.join(work, name))[CDXA_HEADER:]
        starts = [i for i in range(0, len(raw), sector) if raw[i + 24:i + 28] == b"\0\0\1\xba"]
        first = max(starts[0] // sector - 2, 0)
        seed("video_cd", name.lower(), make_disc_fixtures.cdxa(raw[first * sector:(first + 6) * sector]))
    shutil.rmtree(work)
    for name, start in (("ogg", b"OggS\0\2"), ("mkv", b"\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01"),
                        ("avi", b"RIFF\x00\x20\x00\x00AVI LIST")):
        stream = bytes(2324) + start + bytes(range(256)) * 12
        seed("video_cd", name, make_disc_fixtures.cdxa(make_disc_fixtures.raw_form2_sectors(stream)))


def dvd_audio_seeds():
    """DVD-form AC-3 and DTS samples: ffmpeg's VOB packs of the audio, their PES packets alone,
    and audio without either; the first byte gives the room for the payload."""
    for name, args in (("ac3", ["-c:a", "ac3", "-ac", "2"]), ("dts", ["-strict", "-2", "-c:a", "dca", "-ac", "2"])):
        vob = made("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "0.2", *args, "-f", "vob")
        seed("dvd_audio_unpack", name + "-packs", b"\xff" + vob[:3 * 2048])
        pack = vob[2048:4096]
        pes = 14 + (pack[13] & 7)
        seed("dvd_audio_unpack", name + "-pes", b"\xff" + pack[pes:])
        seed("dvd_audio_unpack", name + "-short-room", b"\x40" + vob[:2 * 2048])
    seed("dvd_audio_unpack", "bare", b"\xff\x0b\x77" + bytes(200))


def site_list_line(kind, name, url, path, color="808080", folder=-1, order=0, extra=""):
    dates = "2026/12/17 09:30:00\t1970/01/01 00:00:00"
    return ("%d\t%s\t%s\t%s\t%s\t%s\t%d\t%d\t0\t7\t%s\t0\r\n" % (kind, name, url, path, dates, color, folder, order,
                                                                 extra)).encode("shift_jis")


def feed_file_seeds():
    """Site lists and options files as the program writes them, and damaged as the tests damage
    them: short lines, quoted TABs, numbers that do not read, Shift-JIS names."""
    seed("site_list", "favourites", site_list_line(1, "ニュース", "", "ニュース\\") +
         site_list_line(0, "表\\示", "http://example.com/rss", "ニュース\\表\\示", color="ff8000", order=3) +
         site_list_line(2, "検索", "キーワード 99", "検索\\", extra="x"))
    seed("site_list", "damaged", site_list_line(0, '"A\tB"', "http://a/", "A.rssitem") + b"0\tshort\r\n" +
         b"zero\tbadnumber\thttp://n/\tn.rssitem\t\t\tzz\tx\ty\tz\tw\t\tq\n" +
         b'0\tunclosed "quote\thttp://u/\tu.rssitem\t\t\t0\t0\t0\t0\t0\t\t0\r\n' + b"2\tK\tK 99")
    keys = ["interval", "bootupchk", "sound", "usesound", "topmost", "startup", "firstrun", "addupcheck",
            "dropdown-width", "dropdown-height", "body-color", "back-color", "title-color", "description-color",
            "getfeednum", "fadeout"]
    values = {"sound": "C:\\Windows\\Media\\通知.wav", "body-color": "16777215", "title-color": "-16776961"}
    seed("options", "written", "".join('<%s>="%s"\n' % (k, values.get(k, "15")) for k in keys).encode("shift_jis"))
    seed("options", "damaged", b'junk <interval>="5" more <topmost>="x"\r\n<sound>="unclosed\n<getfeednum>="'
         b'99999999999"<fadeout>="1"\n\x82<interval>="40"\n')


d2v_seeds()
ac3dts_seeds()
titleset_seeds()
subtitle_seeds()
cdtext_seeds()
address_seeds()
http_response_seeds()
realmedia_seeds()
avi_seeds()
mpeg_seeds()
realvideo_packet_seeds()
iso2022jp_seeds()
ansi_to_utf8_seeds()
flic_seeds()
icy_seeds()
video_cd_seeds()
dvd_audio_seeds()
feed_file_seeds()
