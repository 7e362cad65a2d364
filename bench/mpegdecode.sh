#!/usr/bin/env bash
# Decoding 1080p MPEG-2: our decoder filter over libmpeg2 (mpegdecode: the stream pushed through
# the filter into the Null Renderer, no clock) beside `ffmpeg -threads 1 -benchmark` decoding the
# same stream to nothing. The stream is made by ffmpeg in a temporary folder (15 Mbit/s).
# Prints pictures a second for both (best of three runs each, interleaved) and the ratio. Our
# figure is timed inside the Wine process, from Run to the end of the stream. A benchmark, not a
# test. usage: BUILD_DIR=<build tree> bench/mpegdecode.sh [seconds of video, default 10]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/oursbesidenative.sh"
SECONDS_OF_VIDEO=${1:-10}
RUNS=3

ensure_wineprefix
ensure_libmpeg2
configure_build mpegdecode >/dev/null
MPEGDECODE=$BUILD_DIR/tests/tools/mpegdecode.exe
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

FILE=$WORK/1080p.m2v
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t "$SECONDS_OF_VIDEO" \
  -c:v mpeg2video -b:v 15M -maxrate 15M -bufsize 10M -bf 2 -g 12 -f rawvideo "$FILE"
FRAMES=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$FILE" | tr -dc 0-9)
log "$FRAMES pictures, $(du -h "$FILE" | cut -f1) in $FILE"

# Both figures are the programs' own timing of the decoding, read from what each run printed.
ours=(wine "$MPEGDECODE" "Z:${FILE//\//\\}")
theirs=(ffmpeg -nostdin -threads 1 -benchmark -i "$FILE" -f null -)
run_interleaved
ours_rate=$(awk '/pictures a second/ {print $(NF-3)}' "$WORK/ours.output" | sort -n | tail -1)
theirs_rate=$(awk -v n="$FRAMES" '/bench: utime/ { sub("rtime=", "", $4); sub("s", "", $4); printf "%.0f\n", n / $4 }' \
  "$WORK/theirs.output" | sort -n | tail -1)
printf 'our filter over libmpeg2 (under Wine):         %6d pictures/s\n' "$ours_rate"
printf 'ffmpeg -threads 1:                             %6d pictures/s\n' "$theirs_rate"
awk -v o="$ours_rate" -v t="$theirs_rate" 'BEGIN { printf "ratio ours/ffmpeg:                             %6.2f\n", o / t }'
