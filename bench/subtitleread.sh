#!/usr/bin/env bash
# Loading a SubRip file of 10,000 entries: the subtitle loader in-process (subbench, best of five
# loads) and as a whole program under Wine (subdump), beside Debian's ffmpeg reading every packet of
# the same file. Prints the times side by side. Then the files whose costs once grew with the square
# of their size: 100,000 SubRip entries in reverse time order, 30,000 clashing SSA styles with an
# entry after each, and a USF file of 20,000 styles and 50,000 subtitles naming missing ones, each
# loaded in-process and by subdump, with its size and its time per 4 MB (goal: under a second).
# A benchmark, not a test.
# usage: BUILD_DIR=<build tree> bench/subtitleread.sh [entries]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/oursbesidenative.sh"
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

FILM=$WORK/film.srt
SUBBENCH=$BUILD_DIR/tests/subtitles/subbench.exe
SUBDUMP=$BUILD_DIR/tests/tools/subdump.exe
ours=(wine "$SUBDUMP" "Z:${FILM//\//\\}")
# "-f null -" alone refuses a file of subtitles only ("does not contain any stream"): every packet
# is demuxed and copied to the null muxer instead.
theirs=(ffmpeg -hide_banner -loglevel error -i "$FILM" -map 0 -c copy -f null -)
RUNS=3
run_interleaved
read -r load_ms entries < <(wine "$SUBBENCH" "Z:${FILM//\//\\}" 5 | tr -d '\r')
awk -v size="$(stat -c %s "$FILM")" -v entries="$entries" -v load_ms="$load_ms" \
    -v whole="$(best_wall "$WORK/ours")" -v ffmpeg="$(best_wall "$WORK/theirs")" 'BEGIN {
  printf "file: %.2f MB, %s entries\n", size / 1e6, entries
  printf "loader in-process   %6.3f s\n", load_ms / 1000
  printf "subdump (Wine)      %6.3f s  (the whole program, Wine start-up included)\n", whole
  printf "ffmpeg              %6.3f s  ffmpeg / loader = %5.2f  (goal >= 1)\n", ffmpeg, ffmpeg * 1000 / load_ms }'

# The files whose costs once grew with the square of their size: ours alone.
echo
python3 - "$WORK" "$SUBBENCH" "$SUBDUMP" <<'PY'
import os, subprocess, sys, time
work, subbench, subdump = sys.argv[1:4]
def best(command, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return min(times)
def srt_stamp(ms):
    return "%d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
def reversed_srt(count=100000):
    return "".join(f"{n}\n{srt_stamp((count - n) * 20)} --> {srt_stamp((count - n) * 20 + 10)}\nx\n\n"
                   for n in range(1, count + 1))
def style(name, size):
    return (f"Style: {name},Arial,{size},&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,"
            "1,2,2,2,10,10,10,1\n")
def clashing_ssa(count=30000):
    dialogue = "Dialogue: 0,0:00:01.00,0:00:02.00,Main,,0,0,0,,x\n"
    return "[Script Info]\nScriptType: v4.00+\n[V4+ Styles]\n" + "".join(
        style("Main", i) + dialogue for i in range(1, count + 1))
def missing_style_usf(styles=20000, subtitles=50000):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<USFSubtitles version="1.0"><styles>\n' +
            "".join(f'<style name="s{i}"><fontstyle wrap="no"/></style>\n' for i in range(styles)) +
            "</styles><subtitles>\n" +
            "".join(f'<subtitle start="1" stop="2"><text style="missing{i}">a</text></subtitle>\n'
                    for i in range(subtitles)) + "</subtitles></USFSubtitles>\n")
print(f"{'file':58} {'MB':>6} {'loader':>8} {'subdump':>8} {'s per 4 MB':>10}")
for what, name, text in [("SubRip, 100,000 entries in reverse order", "reversed.srt", reversed_srt()),
                         ("SSA, 30,000 clashing styles, an entry after each", "clashing.ass", clashing_ssa()),
                         ("USF, 20,000 styles, 50,000 subtitles naming missing ones", "missing.usf",
                          missing_style_usf())]:
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    windows_path = "Z:" + path.replace("/", "\\")
    load_ms = float(subprocess.run(["wine", subbench, windows_path, "3"], capture_output=True, text=True,
                                   check=True).stdout.split()[0])
    whole = best(["wine", subdump, windows_path])
    megabytes = os.path.getsize(path) / 1e6
    print(f"{what:58} {megabytes:6.2f} {load_ms / 1000:7.3f}s {whole:7.3f}s {whole * 4.194304 / megabytes:9.3f}s")
PY
