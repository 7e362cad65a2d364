#!/usr/bin/env bash
# Decoding a DVD2AVI project: our project decoder (d2vdump, every frame fetched as YUY2 and
# dropped) beside `ffmpeg -threads 1 -i FILE -pix_fmt yuyv422 -f null -` on the same 720x576
# interlaced MPEG-2 stream with B pictures, made by ffmpeg in a temporary folder. Prints frames
# per second for both, best of three runs each (interleaved, so both see the same load), the Wine
# start-up time (d2vdump with no project) apart, and our figure without it; d2vdump's own timing
# of the fetch loop is printed too. A benchmark, not a test.
# usage: BUILD_DIR=<build tree> bench/d2vdecode.sh [seconds of video, default 20]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/oursbesidenative.sh"
SECONDS_OF_VIDEO=${1:-20}
RUNS=3

ensure_wineprefix
configure_build d2vdump >/dev/null
D2VDUMP=$BUILD_DIR/tests/tools/d2vdump.exe
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

FILE=$WORK/pal.m2v
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t "$SECONDS_OF_VIDEO" \
  -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -flags +cgop+ilme+ildct \
  -sc_threshold 1000000000 -f mpeg2video "$FILE"
PYTHONPATH="$REPO/tests/playback/filters/d2v" python3 -c "
import d2vwriter, sys
d2vwriter.write_project(sys.argv[2], [sys.argv[1]], False, 25000, windows_names=['Z:' + sys.argv[1].replace('/', '\\\\')])
" "$FILE" "$WORK/pal.d2v"
cat "$FILE" >/dev/null
FRAMES=$(wine "$D2VDUMP" "Z:${WORK//\//\\}\\pal.d2v" | awk '{print $2}')
log "$(du -h "$FILE" | cut -f1) in $FILE, $FRAMES frames"

ours=(wine "$D2VDUMP" "Z:${WORK//\//\\}\\pal.d2v" -)
theirs=(ffmpeg -nostdin -loglevel error -threads 1 -i "$FILE" -frames:v "$FRAMES" -pix_fmt yuyv422 -f null -)
startup=(wine "$D2VDUMP")

run_interleaved
ours_wall=$(best_wall "$WORK/ours"); theirs_wall=$(best_wall "$WORK/theirs"); startup_wall=$(best_wall "$WORK/startup")
inner=$(grep -o 'fps [0-9.]*' "$WORK/ours.output" | awk '{print $2}' | sort -n | tail -1)
awk -v f="$FRAMES" -v o="$ours_wall" -v t="$theirs_wall" -v s="$startup_wall" -v i="$inner" 'BEGIN {
  printf "frames decoded:                               %d (720x576, YUY2 out)\n", f
  printf "d2vdump (our decoder, under Wine):            %7.3f s wall  %7.1f fps\n", o, f / o
  printf "Wine start-up (d2vdump with no project):      %7.3f s wall\n", s
  printf "d2vdump less the Wine start-up:               %7.3f s wall  %7.1f fps\n", o - s, f / (o - s)
  printf "d2vdump fetch loop, timed inside:                         %7.1f fps\n", i
  printf "ffmpeg -threads 1 ... -pix_fmt yuyv422 -f null: %5.3f s wall  %7.1f fps\n", t, f / t
  printf "ratio of frame rates, ours less start-up/ffmpeg:          %7.2f\n", (f / (o - s)) / (f / t) }'
