"""Our DVD2AVI project decoder against ffmpeg's (-idct xvid) decoding of the same MPEG-2, made here
by ffmpeg: elementary streams of several coding choices, a program stream split at an odd byte
offset into two files, 3:2 pulldown flags, crop and the luminance filter. Every delivered frame's
luminance must be within 60 dB PSNR and a difference of 4 of ffmpeg's pictures, woven as the frame
list says; fetches after seeks must equal sequential play byte for byte; damaged and foreign
files must end (refused or decoded) within a timeout.

usage: d2v_check.py WINE D2VDUMP WORKDIR CORPUS_DIR"""

import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import d2vwriter  # noqa: E402

WINE, D2VDUMP, WORK, CORPUS = sys.argv[1:5]
os.makedirs(WORK, exist_ok=True)
failures = []


def windows(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def ffmpeg(*args):
    level = [] if "-loglevel" in args else ["-loglevel", "error"]
    subprocess.run(["ffmpeg", "-nostdin", *level, "-y", *args], check=True)


def encode(name, size, extra, seconds=1.2, container="mpeg2video"):
    path = os.path.join(WORK, name)
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=%s:rate=25" % size, "-t", str(seconds), "-c:v", "mpeg2video",
           "-g", "12", "-flags", "+cgop", "-sc_threshold", "1000000000", "-q:v", "3", *extra, "-f", container, path)
    return path


def reference_luma(path, width, height):
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-idct", "xvid", "-i", path, "-map", "0:v:0",
                          "-f", "rawvideo", "-pix_fmt", "yuv420p", "-fps_mode", "passthrough", "-"],
                         check=True, capture_output=True).stdout
    size = width * height * 3 // 2
    return [raw[i:i + width * height] for i in range(0, len(raw) - size + 1, size)]


def run_dump(project, order=(), timeout=60):
    out = project + ".yuy2"
    result = subprocess.run([WINE, D2VDUMP, windows(project), windows(out), *map(str, order)],
                            capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError("d2vdump %s: exit %d %s" % (project, result.returncode, result.stdout))
    fields = result.stdout.split()
    return int(fields[1]), int(fields[3]), int(fields[5]), open(out, "rb").read()


def luma_of(yuy2_frame):
    return yuy2_frame[0::2]


def weave(top, bottom, width, height):
    lines = [(top if y % 2 == 0 else bottom)[y * width:(y + 1) * width] for y in range(height)]
    return b"".join(lines)


def crop(luma, width, height, top, bottom, left, right):
    return b"".join(luma[y * width + left:(y + 1) * width - right] for y in range(top, height - bottom))


def compare(name, ours, expected):
    worst_psnr, worst_diff = 99.0, 0
    for i, (a, b) in enumerate(zip(ours, expected)):
        diffs = [abs(x - y) for x, y in zip(a, b)]
        mse = sum(d * d for d in diffs) / len(diffs)
        psnr = 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)
        worst_psnr, worst_diff = min(worst_psnr, psnr), max(worst_diff, max(diffs))
    ok = len(ours) == len(expected) and worst_psnr >= 60 and worst_diff <= 4
    print("%-28s %3d frames (expected %3d)  lowest Y-PSNR %5.1f dB  largest difference %d  %s"
          % (name, len(ours), len(expected), worst_psnr, worst_diff, "ok" if ok else "FAILED"))
    if not ok:
        failures.append(name)


def frames_of(data, width, height):
    size = width * height * 2
    return [data[i:i + size] for i in range(0, len(data), size)]


def check_project(name, project, expected_luma, width, height):
    count, w, h, data = run_dump(project)
    if (w, h) != (width, height):
        failures.append(name)
        print("%s: size %dx%d, expected %dx%d FAILED" % (name, w, h, width, height))
        return
    frames = frames_of(data, w, h)
    compare(name, [luma_of(f) for f in frames], expected_luma)
    # Seeks: backwards, into the middle of GOPs, and on from there; each equals sequential play.
    order = [count - 1, 3, 4, 5, 0, 1, 2, 17, 12, 13, count - 2, 14]
    order = [n for n in order if 0 <= n < count]
    _, _, _, sought = run_dump(project, order)
    if frames_of(sought, w, h) != [frames[n] for n in order]:
        failures.append(name + " seek")
        print("%s: frames fetched after seeks differ from sequential play FAILED" % name)


def progressive_expected(pictures):
    return pictures[:len(pictures) - 2]


def split_in_two(path, stem):
    """The file cut at an odd byte offset near its middle into two files."""
    data = open(path, "rb").read()
    half = (len(data) // 2) | 1
    parts = [os.path.join(WORK, stem + "_1.vob"), os.path.join(WORK, stem + "_2.vob")]
    open(parts[0], "wb").write(data[:half])
    open(parts[1], "wb").write(data[half:])
    return parts


def check_elementary(name, size, extra, idct=1):
    """The stream as it is, and muxed into a program stream split over two files."""
    width, height = map(int, size.split("x"))
    path = encode(name + ".m2v", size, extra)
    expected = progressive_expected(reference_luma(path, width, height))
    project = os.path.join(WORK, name + ".d2v")
    d2vwriter.write_project(project, [path], False, 25000, idct=idct, windows_names=[windows(path)])
    check_project(name, project, expected, width, height)
    vob = os.path.join(WORK, name + ".vob")
    # The muxer complains of its buffer model with streams of this rate; the packets are fine.
    ffmpeg("-loglevel", "fatal", "-i", path, "-c:v", "copy", "-f", "vob", vob)
    parts = split_in_two(vob, name)
    project = os.path.join(WORK, name + "-vob.d2v")
    d2vwriter.write_project(project, parts, True, 25000, idct=idct, windows_names=[windows(p) for p in parts])
    check_project(name + " (split VOB)", project, expected, width, height)


# Elementary streams: each coding choice the decoder has to follow.
check_elementary("progressive-ip", "352x288", ["-bf", "0"])
check_elementary("progressive-b2", "352x288", ["-bf", "2"])
check_elementary("interlaced-b3", "352x288", ["-bf", "3", "-flags", "+cgop+ilme+ildct", "-top", "1"])
check_elementary("nonlinear-intravlc-altscan", "352x288",
                 ["-bf", "2", "-flags", "+cgop+ilme+ildct", "-non_linear_quant", "1", "-intra_vlc", "1",
                  "-alternate_scan", "1", "-qmax", "28", "-b:v", "400k"])
check_elementary("pal-rate-controlled", "720x576", ["-bf", "2", "-flags", "+cgop+ilme+ildct", "-b:v", "6M"])
for choice in (2, 3, 4):
    check_elementary("idct-%d" % choice, "352x288", ["-bf", "2"], idct=choice)

# Crop and the luminance filter (gain 128, offset 16: 16 added, saturating at 255).
width, height = 352, 288
path = encode("crop.m2v", "352x288", ["-bf", "2"])
pictures = progressive_expected(reference_luma(path, width, height))
project = os.path.join(WORK, "crop.d2v")
d2vwriter.write_project(project, [path], False, 25000, crop=(8, 8, 8, 8), luminance=(128, 16),
                        windows_names=[windows(path)])
expected = [bytes(min(255, v + 16) for v in crop(p, width, height, 8, 8, 8, 8)) for p in pictures]
check_project("crop-and-luminance", project, expected, width - 16, height - 16)

# A program stream (DVD video with audio), split into two files at an odd byte offset.
vob = os.path.join(WORK, "title.vob")
ffmpeg("-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
       "-t", "1.2", "-target", "pal-dvd", "-flags", "+cgop+ilme+ildct", "-g", "12", "-sc_threshold", "1000000000",
       "-b:v", "5M", vob)
parts = split_in_two(vob, "title")
project = os.path.join(WORK, "title.d2v")
d2vwriter.write_project(project, parts, True, 25000, windows_names=[windows(p) for p in parts])
check_project("program-stream-split", project, progressive_expected(reference_luma(vob, 720, 576)), 720, 576)


# 3:2 pulldown: the top-field-first and repeat-first-field bits of an interlaced stream set to the
# film cadence 3, 0, 1, 2 (in display order). Decoding does not depend on them; the frame list
# weaves five frames of every four pictures: {0,0} {0,1} {1,2} {2,2} {3,3}.
def set_pulldown_flags(path):
    data = bytearray(open(path, "rb").read())
    gops = d2vwriter.scan(bytes(data), False)
    cadence = [3, 0, 1, 2]
    display_index = {}
    base = 0
    for _, pictures in gops:
        for p in pictures:
            display_index[id(p)] = base + p.temporal_reference
        base += len(pictures)
    # Walk the stream again in coding order to find each picture's coding extension.
    pos, current, order = data.find(b"\0\0\1"), None, []
    gop_base, gop_count = -len(gops[0][1]) if gops else 0, 0
    while 0 <= pos < len(data) - 8:
        code = data[pos + 3]
        if code == 0xB8:
            gop_base += gop_count
            gop_count = 0
        elif code == 0x00:
            current = gop_base + len(gops[0][1]) + ((data[pos + 4] << 2) | (data[pos + 5] >> 6)) if gops else 0
            gop_count += 1
        elif code == 0xB5 and (data[pos + 4] >> 4) == 8 and current is not None:
            flags = cadence[current % 4]
            data[pos + 7] = (data[pos + 7] & 0x7D) | ((flags >> 1) << 7) | ((flags & 1) << 1)
            order.append(current)
            current = None
        pos = data.find(b"\0\0\1", pos + 3)
    open(path, "wb").write(bytes(data))


path = encode("pulldown.m2v", "352x288", ["-bf", "2", "-flags", "+cgop+ilme+ildct"], seconds=2.4)
set_pulldown_flags(path)
pictures = reference_luma(path, 352, 288)
project = os.path.join(WORK, "pulldown.d2v")
codes = d2vwriter.write_project(project, [path], False, 29970, windows_names=[windows(path)])
if codes[:8] != [3, 0, 1, 2, 3, 0, 1, 2]:
    failures.append("pulldown codes")
    print("pulldown: codes %s FAILED" % codes[:8])
woven = []
for k in range(0, len(pictures) - 3, 4):
    for top, bottom in ((k, k), (k, k + 1), (k + 1, k + 2), (k + 2, k + 2), (k + 3, k + 3)):
        woven.append((top, bottom))
while woven and max(woven[-1]) >= len(pictures) - 2:
    woven.pop()
check_project("pulldown-32", project, [weave(pictures[t], pictures[b], 352, 288) for t, b in woven], 352, 288)


# Foreign and damaged inputs: each run ends (any answer but a crash) within the timeout.
def ends(name, files, program_stream):
    project = os.path.join(WORK, name + ".d2v")
    d2vwriter.write_project(project, files, program_stream, 25000, windows_names=[windows(f) for f in files])
    try:
        result = subprocess.run([WINE, D2VDUMP, windows(project), windows(project + ".yuy2")],
                                capture_output=True, text=True, timeout=30)
        ok = result.returncode in (0, 1, 3)
        print("%-28s exit %d %s" % (name, result.returncode, "ok" if ok else "FAILED"))
    except subprocess.TimeoutExpired:
        ok = False
        print("%-28s did not end within 30 s FAILED" % name)
    if not ok:
        failures.append(name)


corpus_mpeg = os.path.join(CORPUS, "media", "mimetype", "mpeg.mpeg")
if os.path.exists(corpus_mpeg):
    ends("corpus-mpeg-as-program", [corpus_mpeg], True)
    ends("corpus-mpeg-as-elementary", [corpus_mpeg], False)
else:
    print("[  SKIPPED ] corpus file mimetype/mpeg.mpeg is absent")
for cut in (0.3, 0.55, 0.9):
    source = os.path.join(WORK, "progressive-b2.m2v")
    data = open(source, "rb").read()
    truncated = os.path.join(WORK, "truncated-%d.m2v" % int(cut * 100))
    open(truncated, "wb").write(data[:int(len(data) * cut)])
    ends("truncated-%d%%" % int(cut * 100), [truncated], False)

print("FAILED: " + ", ".join(failures) if failures else "all fixtures ok")
sys.exit(1 if failures else 0)
