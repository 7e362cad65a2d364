"""What the media fixture scripts share: Debian's ffmpeg and ffprobe, the walk over RIFF chunks and
a writer of them for files put together byte by byte (where ffmpeg cannot make the form a test
needs), and the listing each script leaves beside its files.

A family's script (tests/playback/filters/<family>/make_<family>_fixtures.py) imports this module
and is run by ctest as the fixture of its tests (tidelark_media_fixtures in cmake/TidelarkHelpers.cmake),
with the folder to write first."""
import os
import struct
import subprocess


def run_ffmpeg(*args):
    """Runs ffmpeg quietly over the given arguments, overwriting its outputs."""
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True)


def ffmpeg(out, *args):
    """Runs ffmpeg quietly, bit-exact, over the given inputs and codec arguments into out."""
    run_ffmpeg(*args, "-fflags", "+bitexact", out)


def packet_counts(path):
    """{codec type: packets} as ffprobe reads them."""
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                          "stream=codec_type,nb_read_packets", "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout
    counts = {}
    for line in out.split():
        kind, count = line.split(",")[:2]
        counts[kind] = int(count)
    return counts


def riff_chunks(data, start, end):
    """(id, position, size, list type or None) of the RIFF chunks between start and end."""
    pos = start
    while pos + 8 <= end:
        cid, size = struct.unpack_from("<4sI", data, pos)
        ltype = data[pos + 8:pos + 12] if cid in (b"RIFF", b"LIST") else None
        yield cid, pos, size, ltype
        pos += 8 + size + (size & 1)


def riff_chunk(cid, body):
    """A RIFF chunk: id, little-endian size, body, padded to an even length."""
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def write_listing(folder, lines):
    """The listing the tests read: one line per file, its name and the figures they expect."""
    with open(os.path.join(folder, "fixtures.txt"), "w") as listing:
        listing.write("\n".join(lines) + "\n")
