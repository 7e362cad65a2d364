"""The fuzz targets' seed inputs, made at test time: the media the tests' fixture scripts make
(ffmpeg, dvdauthor, vcdimager, sox, our writers) cut to what each target reads, and crafted cases
of known faults. Each target's seeds go to OUTDIR/TARGET/; files a seed names by a relative name
(the DVD2AVI projects' videos) go to OUTDIR/files/, the folder scripts/fuzz runs the targets in.

usage: make_seeds.py OUTDIR"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TESTS, "playback", "filters", "d2v"))
import d2vwriter  # noqa: E402
import mpeg2writer  # noqa: E402

out = os.path.abspath(sys.argv[1])
files = os.path.join(out, "files")
os.makedirs(files, exist_ok=True)


def seed(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


BITEXACT = ["-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact"]
MPEG2 = ["-c:v", "mpeg2video", "-g", "6", "-bf", "2", "-sc_threshold", "1000000000", "-q:v", "4"]


def d2v_seeds():
    es = os.path.join(files, "small.m2v")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-t", "0.5", *MPEG2, "-flags", "+cgop+ilme+ildct",
           *BITEXACT, "-f", "mpeg2video", es)
    ps = os.path.join(files, "small.vob")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-f", "lavfi", "-i", "sine", "-t", "0.5", *MPEG2,
           "-c:a", "mp2", *BITEXACT, "-f", "vob", ps)
    crafted = mpeg2writer.intra_stream(48, 48, 1, 3, [(1, [1, 1, 1]), (2, [1, 1, 1]), (3, [1, 1, 1])])
    field = mpeg2writer.intra_stream(48, 48, 1, 1, [(1, [1, 1, 1]), (2, [1])])
    for name, data, flags in (("es", read(es), 0), ("ps", read(ps), 1), ("es-reference", read(es), 6),
                              ("intra-48", crafted, 2), ("field-row-past-planes-48x48", field, 2)):
        seed("d2v_decoder", name, bytes([flags]) + data)
        if name in ("intra-48", "field-row-past-planes-48x48"):
            path = os.path.join(files, name + ".m2v")
            with open(path, "wb") as f:
                f.write(data)
    projects = (("es", ["small.m2v"], False, {}), ("ps", ["small.vob"], True, {}),
                ("crop", ["small.m2v"], False, {"crop": (8, 8, 8, 8), "luminance": (120, 16), "idct": 3}),
                ("two-files", ["small.m2v", "small.m2v"], False, {"field_operation": 1}),
                ("field-row-past-planes-48x48", ["field-row-past-planes-48x48.m2v"], False, {}))
    for name, videos, program_stream, options in projects:
        path = os.path.join(out, "project.tmp")
        cwd = os.getcwd()
        os.chdir(files)
        try:
            d2vwriter.write_project(path, videos, program_stream, 25000, **options)
        finally:
            os.chdir(cwd)
        seed("d2v_project", name + ".d2v", read(path))
        os.remove(path)


d2v_seeds()
