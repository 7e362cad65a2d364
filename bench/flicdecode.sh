#!/usr/bin/env bash
# Decoding a large FLC: our FLIC source's index and decoder (flicdecode: every frame in order,
# through the palette into RGB32, as the source delivers it) beside `ffmpeg -i FILE -f null -` on
# the same file, which the demo's FLIC writer makes in a temporary folder. Prints the wall times
# (best of five runs each, interleaved), the CPU time of those runs and the ratio; our figure
# includes the start of a Wine process, which ffmpeg does not pay, so flicdecode started with no
# file is timed too and our time without it printed, each labelled. A benchmark, not a test.
# usage: BUILD_DIR=<build tree> bench/flicdecode.sh [frames of 640x480, default 600]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/oursbesidenative.sh"
FRAMES=${1:-600}
RUNS=5

ensure_wineprefix
configure_build flicdecode >/dev/null
FLICDECODE=$BUILD_DIR/tests/tools/flicdecode.exe
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

FILE=$WORK/large.flc
python3 "$(dirname "$0")/../demo/flicwriter.py" "$FILE" --size 640x480 --frames "$FRAMES" --key 50 --speed 40
log "$(du -h "$FILE" | cut -f1) in $FILE, $FRAMES frames of 640x480"
cat "$FILE" >/dev/null  # both read it from the page cache

ours=(wine "$FLICDECODE" "Z:${FILE//\//\\}")
theirs=(ffmpeg -nostdin -loglevel error -i "$FILE" -f null -)
startup=(wine "$FLICDECODE")

run_interleaved
"${ours[@]}" | tail -1
print_comparison "flicdecode (our FLIC source, under Wine)" "ffmpeg -f null" \
  "Wine start-up (flicdecode with no file)" "flicdecode less the Wine start-up" "  (goal <= 1)"
