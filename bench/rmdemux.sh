#!/usr/bin/env bash
# Reading and demultiplexing a RealMedia file: our RealMedia reader, source and splitter
# (mediadump: open, build the index, deliver every packet to our sinks with no clock, RealVideo
# frames joined from their slices) beside `ffmpeg -i FILE -c copy -f null -` on the same file, a
# 60-second RealVideo 2 and AC-3 file made by ffmpeg in a temporary folder, its frames sent in
# parts as real producers do (by the RealMedia fixture script's writer).
# Prints the wall times (best of five runs each, the runs of the two interleaved so that both see
# the same load), the CPU time of those runs, and the ratios. Our figure includes the start of a
# Wine process, which ffmpeg, a native program, does not pay: the time of mediadump started with
# no file (start, usage, exit) is printed too, and our time without it, each labelled. A
# benchmark, not a test.
# usage: BUILD_DIR=<build tree> bench/rmdemux.sh [seconds, default 60]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
SECONDS_OF_MEDIA=${1:-60}
RUNS=5

ensure_wineprefix
configure_build mediadump >/dev/null
MEDIADUMP=$BUILD_DIR/tests/tools/mediadump.exe
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

MADE=$WORK/made.rm
FILE=$WORK/long.rm
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x288:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t "$SECONDS_OF_MEDIA" \
  -c:v rv20 -b:v 800k -g 50 -c:a ac3 -b:a 128k "$MADE"
python3 - "$MADE" "$FILE" "$REPO/tests/playback/filters/realmedia" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
import make_rm_fixtures as rm
headers, packets = rm.read_rm(open(sys.argv[1], "rb").read())
open(sys.argv[2], "wb").write(rm.write_rm(headers, [rm.split_frames(headers, packets)]))
PY
log "$(du -h "$FILE" | cut -f1) in $FILE"
cat "$FILE" >/dev/null  # both read it from the page cache

source "$(dirname "$0")/oursbesidenative.sh"
ours=(wine "$MEDIADUMP" "Z:${FILE//\//\\}")
theirs=(ffmpeg -nostdin -loglevel error -i "$FILE" -c copy -f null -)
startup=(wine "$MEDIADUMP")

run_interleaved
"${ours[@]}" 2>/dev/null | tail -1
print_comparison "mediadump (our splitter, under Wine)" "ffmpeg -c copy -f null" \
  "Wine start-up (mediadump with no file)" "mediadump less the Wine start-up"
