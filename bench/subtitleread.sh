#!/usr/bin/env bash
# Loading a SubRip file of 10,000 entries: the subtitle loader in-process (subbench, best of five
# loads) and as a whole program under Wine (subdump), beside Debian's ffmpeg reading every packet of
# the same file. Prints the times side by side. A benchmark, not a test.
# usage: BUILD_DIR=<build tree> bench/subtitleread.sh [entries]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
ENTRIES=${1:-10000}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }

ensure_wineprefix
configure_build subbench subdump >/dev/null
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

python3 - "$WORK/film.srt" "$ENTRIES" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
def stamp(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
with open(path, "w", encoding="utf-8") as f:
    for i in range(count):
        start = i * 2000 + 250
        f.write(f"{i + 1}\n{stamp(start)} --> {stamp(start + 1500)}\n"
                f"Line {i} of the film, <i>said</i> someone\nand a second line, ünïcödé\n\n")
PY

python3 - "$WORK/film.srt" "$BUILD_DIR/tests/subtitles/subbench.exe" "$BUILD_DIR/tests/tools/subdump.exe" <<'PY'
import os, subprocess, sys, time
path, subbench, subdump = sys.argv[1:4]
windows_path = "Z:" + path.replace("/", "\\")
def best(command, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return min(times)
load_ms, entries = subprocess.run(["wine", subbench, windows_path, "5"], capture_output=True,
                                  text=True, check=True).stdout.split()
whole = best(["wine", subdump, windows_path])
# "-f null -" alone refuses a file of subtitles only ("does not contain any stream"): every packet
# is demuxed and copied to the null muxer instead.
ffmpeg = best(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-map", "0", "-c", "copy",
               "-f", "null", "-"])
print(f"file: {os.path.getsize(path) / 1e6:.2f} MB, {entries} entries")
print(f"loader in-process   {float(load_ms) / 1000:6.3f} s")
print(f"subdump (Wine)      {whole:6.3f} s  (the whole program, Wine start-up included)")
print(f"ffmpeg              {ffmpeg:6.3f} s  ffmpeg / loader = {ffmpeg * 1000 / float(load_ms):5.2f}  (goal >= 1)")
PY
