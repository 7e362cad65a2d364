#!/usr/bin/env bash
# The audio switcher's throughput beside ffmpeg's `-af aresample,pan` on the same input: a
# 6-channel 48 kHz 16-bit WAV made by ffmpeg, mixed onto two speakers and down-sampled to 44.1 kHz
# (switchdump, our switcher in the real graph manager) and the same through ffmpeg. Prints the
# time of each (best of three; ours is the graph's own time, without the Wine start) and the
# ratio, then the SNR of a 1 kHz sine taken from 48 kHz to 44.1 kHz by each. A benchmark, not a
# test.
# usage: BUILD_DIR=<build tree> bench/audioswitcher.sh [seconds of audio, default 60]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/oursbesidenative.sh"
SECONDS_OF_AUDIO=${1:-60}
RUNS=3

ensure_wineprefix
configure_build switchdump >/dev/null
SWITCHDUMP=$BUILD_DIR/tests/tools/switchdump.exe
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

SIX=$WORK/six.wav
ffmpeg -nostdin -loglevel error -y -f lavfi -i "anoisesrc=r=48000:a=0.3" -t "$SECONDS_OF_AUDIO" \
  -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" -c:a pcm_s16le "$SIX"
SINE=$WORK/sine.wav
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=1000:sample_rate=48000" -t 10 \
  -af "volume=0.5" -c:a pcm_s16le "$SINE"
log "$(du -h "$SIX" | cut -f1) of 6-channel audio in $SIX"

# Ours is the graph's own time, which switchdump prints; ffmpeg's is its wall time.
ours=(wine "$SWITCHDUMP" "Z:${SIX//\//\\}" "Z:${WORK//\//\\}\\ours.raw" --downsample --six-to-two)
theirs=(ffmpeg -nostdin -loglevel error -y -i "$SIX"
  -af "pan=stereo|c0=c0+c2+c4|c1=c1+c2+c5,aresample=44100" -c:a pcm_s16le -f s16le "$WORK/theirs.raw")
run_interleaved
best_ours=$(tr -d '\r' <"$WORK/ours.output" | awk '/ ms$/ {print $(NF-1)}' | sort -n | head -1)
best_theirs=$(best_wall "$WORK/theirs" | awk '{printf "%d\n", $1 * 1000 + 0.5}')
seconds_audio=$SECONDS_OF_AUDIO
echo "input: ${seconds_audio} s of 6-channel 48 kHz 16-bit PCM, out: stereo 44.1 kHz"
echo "switcher (graph time): ${best_ours} ms  ($(( seconds_audio * 1000 / (best_ours > 0 ? best_ours : 1) ))x real time)"
echo "ffmpeg aresample,pan:  ${best_theirs} ms  ($(( seconds_audio * 1000 / (best_theirs > 0 ? best_theirs : 1) ))x real time)"
awk -v a="$best_ours" -v b="$best_theirs" 'BEGIN { printf "ratio ours/ffmpeg: %.2f\n", a / (b > 0 ? b : 1) }'

wine "$SWITCHDUMP" "Z:${SINE//\//\\}" "Z:${WORK//\//\\}\\sine_ours.raw" --downsample >/dev/null
ffmpeg -nostdin -loglevel error -y -i "$SINE" -af aresample=44100 -f s16le -c:a pcm_s16le "$WORK/sine_theirs.raw"
python3 - "$WORK/sine_ours.raw" "$WORK/sine_theirs.raw" <<'PY'
import math, struct, sys
def fit(x):
    # least-squares fit of a 1 kHz sine at 44.1 kHz: (signal energy, what is left)
    w = 2 * math.pi * 1000 / 44100
    s = [math.sin(w * i) for i in range(len(x))]; c = [math.cos(w * i) for i in range(len(x))]
    a = sum(v * t for v, t in zip(x, s)) / sum(t * t for t in s)
    b = sum(v * t for v, t in zip(x, c)) / sum(t * t for t in c)
    fitted = [a * p + b * q for p, q in zip(s, c)]
    return sum(f * f for f in fitted), sum((v - f) ** 2 for v, f in zip(x, fitted))
def snr(path):
    raw = open(path, "rb").read()
    x = struct.unpack("<%dh" % (len(raw) // 2), raw)[4410:-4410]  # skip the filters' edges
    # Fitted in pieces of 2205 samples: the switcher's blocks each start where its resampler
    # left off, so the phase may step between blocks; within a piece it is the filter alone.
    sig = err = 0.0
    for at in range(0, len(x) - 2205, 2205):
        a, b = fit(x[at:at + 2205]); sig += a; err += b
    return 10 * math.log10(sig / err) if err > 0 else float("inf")
print("1 kHz sine 48 kHz -> 44.1 kHz SNR: switcher %.1f dB, ffmpeg aresample %.1f dB" % (snr(sys.argv[1]), snr(sys.argv[2])))
PY
