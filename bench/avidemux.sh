#!/usr/bin/env bash
# Parsing and demultiplexing a large AVI: our AVI source and splitter (avidump: open, index,
# deliver every chunk to null renderers with no clock) beside `ffmpeg -i FILE -c copy -f null -`
# on the same file, made by ffmpeg in a temporary folder (raw video, so a few hundred MB).
# Prints the wall times (best of five runs each, runs of the two interleaved so that both see the
# same load), the CPU time of those runs, and the ratio. Our figure includes the start of a Wine
# process, which ffmpeg, a native program, does not pay: the time of avidump started with no file
# (start, usage, exit) is printed too, and our time without it, each labelled. A benchmark, not a
# test.
# usage: BUILD_DIR=<build tree> bench/avidemux.sh [seconds of 640x480 video, default 20]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
SECONDS_OF_VIDEO=${1:-20}
RUNS=5

ensure_wineprefix
configure_build avidump >/dev/null
AVIDUMP=$BUILD_DIR/tests/tools/avidump.exe
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

FILE=$WORK/large.avi
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=44100 -t "$SECONDS_OF_VIDEO" \
  -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le "$FILE"
log "$(du -h "$FILE" | cut -f1) in $FILE"
cat "$FILE" >/dev/null  # both read it from the page cache

source "$(dirname "$0")/versusffmpeg.sh"
compare_with_ffmpeg "$WORK" "$RUNS" avidump -- wine "$AVIDUMP" "Z:${FILE//\//\\}" \
  -- ffmpeg -nostdin -loglevel error -i "$FILE" -c copy -f null - -- wine "$AVIDUMP"
