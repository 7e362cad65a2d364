#!/usr/bin/env python3
"""Makes the disc readers' fixtures with Debian's tools: DVD title sets by ffmpeg and dvdauthor
(with and without a menu VOB, and the title's VOB split into several files), Video-CD and SVCD
track files cut from vcdimager's images as the RIFF "CDXA" files the file system shows, a
CDXA file of a Video-CD-sized MPEG-2 stream, and CD-DA samples by sox.

Beside the track files: NAME.payload, the user data of the file's sectors from its first pack
on, read here from the image; cdda.sha256, the digest of sox's samples.

usage: make_disc_fixtures.py OUTPUT_FOLDER
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import mediafixtures  # noqa: E402

RAW_SECTOR = 2352
PAYLOAD_START, PAYLOAD_SIZE = 24, 2324
FORM1_START, FORM1_SIZE = 24, 2048
DVD_SECTOR = 2048
QUIET = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def ffmpeg(out, size, target, seconds, extra=()):
    mediafixtures.ffmpeg(out, "-f", "lavfi", "-i", "testsrc=size=%s:rate=25" % size,
                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                         "-t", str(seconds), *target, *extra)


def dvdauthor(xml, folder):
    env = dict(os.environ, VIDEO_FORMAT="PAL")
    subprocess.run(["dvdauthor", "-x", xml], check=True, env=env, cwd=folder, **QUIET)


def make_title_sets(out):
    work = os.path.join(out, "dvdwork")
    os.makedirs(work, exist_ok=True)
    ffmpeg(os.path.join(work, "title.mpg"), "720x576", ["-target", "pal-dvd"], 4)
    ffmpeg(os.path.join(work, "menu.mpg"), "720x576", ["-target", "pal-dvd"], 1)
    titles = '<titles><pgc><vob file="title.mpg"/></pgc></titles>'
    for name, menus in (("withmenu", '<menus><pgc><vob file="menu.mpg"/></pgc></menus>'), ("nomenu", "")):
        dest = os.path.join(out, name)
        shutil.rmtree(dest, ignore_errors=True)
        xml = os.path.join(work, name + ".xml")
        with open(xml, "w") as f:
            f.write('<dvdauthor dest="%s"><vmgm/><titleset>%s%s</titleset></dvdauthor>' % (dest, menus, titles))
        dvdauthor(xml, work)
    # The title's VOB cut at sector multiples into three files, as a long title is.
    split = os.path.join(out, "split", "VIDEO_TS")
    shutil.rmtree(os.path.dirname(split), ignore_errors=True)
    shutil.copytree(os.path.join(out, "withmenu", "VIDEO_TS"), split)
    with open(os.path.join(split, "VTS_01_1.VOB"), "rb") as f:
        title = f.read()
    sectors = len(title) // DVD_SECTOR
    cuts = [0, sectors // 3, sectors // 3 + 1, sectors]  # the middle file holds one sector
    for i in range(3):
        with open(os.path.join(split, "VTS_01_%d.VOB" % (i + 1)), "wb") as f:
            f.write(title[cuts[i] * DVD_SECTOR:cuts[i + 1] * DVD_SECTOR])


def iso_directory(image, lba, length):
    """(name, extent, data length, is folder) of a Mode 2 Form 1 ISO 9660 directory."""
    data = b"".join(image[(lba + i) * RAW_SECTOR + FORM1_START:][:FORM1_SIZE]
                    for i in range((length + FORM1_SIZE - 1) // FORM1_SIZE))
    pos = 0
    while pos < len(data):
        size = data[pos]
        if size == 0:
            pos = (pos // FORM1_SIZE + 1) * FORM1_SIZE
            continue
        extent, = struct.unpack_from("<I", data, pos + 2)
        dlen, = struct.unpack_from("<I", data, pos + 10)
        name = data[pos + 33:pos + 33 + data[pos + 32]].decode("latin-1").split(";")[0]
        yield name, extent, dlen, bool(data[pos + 25] & 2)
        pos += size


def find_file(image, path):
    pvd = image[16 * RAW_SECTOR + FORM1_START:][:FORM1_SIZE]
    assert pvd[1:6] == b"CD001", "no ISO 9660 volume"
    extent, = struct.unpack_from("<I", pvd, 156 + 2)
    dlen, = struct.unpack_from("<I", pvd, 156 + 10)
    for part in path.split("/"):
        extent, dlen = next((e, n) for name, e, n, _ in iso_directory(image, extent, dlen) if name == part)
    return extent, dlen


def cdxa(raw_sectors):
    """The RIFF "CDXA" file that the file system shows for a Mode 2 file's raw sectors."""
    fmt = struct.pack("<HHHH8s", 0, 0, 0x1555, 0x5841, b"\0" * 8)  # owner, group, attributes, "XA"
    return (b"RIFF" + struct.pack("<I", len(raw_sectors) + 36) + b"CDXA" + b"fmt " + struct.pack("<I", 16)
            + fmt + b"data" + struct.pack("<I", len(raw_sectors)) + raw_sectors)


def payload_from_first_pack(raw_sectors):
    sectors = [raw_sectors[i:i + RAW_SECTOR] for i in range(0, len(raw_sectors), RAW_SECTOR)]
    first = next(i for i, s in enumerate(sectors) if s[PAYLOAD_START:PAYLOAD_START + 4] == b"\0\0\1\xba")
    return first, b"".join(s[PAYLOAD_START:PAYLOAD_START + PAYLOAD_SIZE] for s in sectors[first:])


def write_track_file(out, name, raw):
    with open(os.path.join(out, name), "wb") as f:
        f.write(cdxa(raw))
    first, payload = payload_from_first_pack(raw)
    with open(os.path.join(out, name + ".payload"), "wb") as f:
        f.write(payload)
    with open(os.path.join(out, name + ".first"), "w") as f:
        f.write("%d\n" % first)


def make_video_cds(out, seconds=3):
    work = os.path.join(out, "vcdwork")
    os.makedirs(work, exist_ok=True)
    for kind, size, target, imager, path in (
            ("vcd", "352x288", "pal-vcd", "vcd2", "MPEGAV/AVSEQ01.DAT"),
            ("svcd", "480x576", "pal-svcd", "svcd", "MPEG2/AVSEQ01.MPG")):
        mpg = os.path.join(work, kind + ".mpg")
        ffmpeg(mpg, size, ["-target", target], seconds, ["-ar", "44100"])
        cue, image_path = os.path.join(work, kind + ".cue"), os.path.join(work, kind + ".bin")
        subprocess.run(["vcdimager", "-t", imager, "-c", cue, "-b", image_path, mpg], check=True, cwd=work, **QUIET)
        with open(image_path, "rb") as f:
            image = f.read()
        extent, length = find_file(image, path)
        sectors = (length + FORM1_SIZE - 1) // FORM1_SIZE
        write_track_file(out, kind.upper() + ".DAT", image[extent * RAW_SECTOR:(extent + sectors) * RAW_SECTOR])


def raw_form2_sectors(stream):
    """Mode 2 Form 2 sectors around a program stream (no EDC, as the format allows)."""
    sync = b"\0" + b"\xff" * 10 + b"\0"
    sectors = []
    for i in range(0, len(stream), PAYLOAD_SIZE):
        m, s, f = (i // PAYLOAD_SIZE + 150) // 4500, (i // PAYLOAD_SIZE + 150) // 75 % 60, (i // PAYLOAD_SIZE + 150) % 75
        header = sync + bytes(int(str(v), 16) for v in (m, s, f)) + b"\x02"
        sub = b"\x01\x01\x62\x0f" * 2
        sectors.append(header + sub + stream[i:i + PAYLOAD_SIZE].ljust(PAYLOAD_SIZE, b"\0") + b"\0" * 4)
    return b"".join(sectors)


def make_small_mpeg2(out):
    """A 352x288 MPEG-2 program stream, the picture size of a Video-CD."""
    mpg = os.path.join(out, "vcdwork", "small-mpeg2.mpg")
    ffmpeg(mpg, "352x288", ["-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"], 1)
    with open(mpg, "rb") as f:
        write_track_file(out, "MPEG2SMALL.DAT", raw_form2_sectors(f.read()))


def make_cd_audio(out):
    """Three minutes of CD-DA (13,500 sectors): 16-bit stereo at 44.1 kHz, little-endian."""
    raw = os.path.join(out, "cdda.raw")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-L",
                    "-t", "raw", raw, "synth", "180", "sine", "440", "sine", "660"], check=True)
    with open(raw, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(os.path.join(out, "cdda.sha256"), "w") as f:
        f.write(digest + "\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    make_title_sets(out)
    make_video_cds(out)
    make_small_mpeg2(out)
    make_cd_audio(out)


if __name__ == "__main__":
    main()
