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

timed() {
  /usr/bin/time -f '%e %U %S' -o "$WORK/time" "$@" >/dev/null 2>&1 || true
  tail -1 "$WORK/time" | awk '{printf "%s %.2f\n", $1, $2 + $3}'
}
best() { sort -n "$1" | head -1; }

for _ in $(seq "$RUNS"); do
  timed "${ours[@]}" >>"$WORK/ours"
  timed "${theirs[@]}" >>"$WORK/theirs"
  timed "${startup[@]}" >>"$WORK/startup"
done
"${ours[@]}" | tail -1
read -r ours_wall ours_cpu < <(best "$WORK/ours")
read -r theirs_wall theirs_cpu < <(best "$WORK/theirs")
read -r startup_wall startup_cpu < <(best "$WORK/startup")
printf 'flicdecode (our FLIC source, under Wine):    %6.3f s wall  %6.2f s cpu\n' "$ours_wall" "$ours_cpu"
printf 'ffmpeg -f null:                              %6.3f s wall  %6.2f s cpu\n' "$theirs_wall" "$theirs_cpu"
printf 'Wine start-up (flicdecode with no file):     %6.3f s wall  %6.2f s cpu\n' "$startup_wall" "$startup_cpu"
awk -v o="$ours_wall" -v s="$startup_wall" 'BEGIN {
  printf "flicdecode less the Wine start-up:           %6.3f s wall\n", o - s }'
awk -v o="$ours_wall" -v t="$theirs_wall" -v s="$startup_wall" 'BEGIN {
  printf "ratio ours/ffmpeg:                           %6.2f\n", o / t
  printf "ratio ours less the Wine start-up/ffmpeg:    %6.2f  (goal <= 1)\n", (o - s) / t }'
