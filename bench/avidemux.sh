#!/usr/bin/env bash
# Parsing and demultiplexing a large AVI: our AVI source and splitter (avidump: open, index,
# deliver every chunk to null renderers with no clock) beside `ffmpeg -i FILE -c copy -f null -`
# on the same file, made by ffmpeg in a temporary folder (raw video, so a few hundred MB).
# Prints the times (best of three runs each) and the ratio. A benchmark, not a test.
# usage: BUILD_DIR=<build tree> bench/avidemux.sh [seconds of 640x480 video, default 20]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
SECONDS_OF_VIDEO=${1:-20}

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

best() {  # best of three wall times of a command, in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-999999}" | awk '{t = $2 - $1; print (t < $3) ? t : $3}')
  done
  echo "$best"
}

ours=$(best wine "$AVIDUMP" "Z:${FILE//\//\\}")
theirs=$(best ffmpeg -nostdin -loglevel error -i "$FILE" -c copy -f null -)
wine "$AVIDUMP" "Z:${FILE//\//\\}" | tail -1
printf 'avidump (our splitter, under Wine): %.3f s\n' "$ours"
printf 'ffmpeg -c copy -f null:             %.3f s\n' "$theirs"
echo "$ours $theirs" | awk '{printf "ratio ours/ffmpeg:                  %.2f\n", $1 / $2}'
