# Sourced by the benchmarks that time one of our programs under Wine beside a native program on
# the same file: with the arrays ours, theirs and (where the Wine start counts) startup (our
# program with no file: the start of a Wine process, which the native program does not pay), the
# names of any further arrays in BESIDE, and WORK and RUNS set, run_interleaved runs each RUNS
# times, interleaved so that all see the same load. Each one's runs are lines "wall user+sys" in
# $WORK/NAME, and what it printed in $WORK/NAME.output (the figures a program times itself);
# print_comparison prints the best wall times with their CPU times and the ratios.
BESIDE=()

# One run: "wall user+sys" in seconds, the wall time to the microsecond (time's own is in
# hundredths, too coarse for a native parse of a few tens of milliseconds); what the command
# printed is left in $WORK/output.
timed() {
  local start=${EPOCHREALTIME/[.,]/} end
  /usr/bin/time -f '%U %S' -o "$WORK/time" "$@" >"$WORK/output" 2>&1 || true
  end=${EPOCHREALTIME/[.,]/}
  # time puts a line before the figures when the command fails (our programs with no file exit 2)
  tail -1 "$WORK/time" | awk -v us=$((end - start)) '{printf "%.6f %.2f\n", us / 1e6, $1 + $2}'
}

# One run of the command in the array NAME, into $WORK/NAME and $WORK/NAME.output.
run_named() {
  local -n command=$1
  timed "${command[@]}" >>"$WORK/$1"
  cat "$WORK/output" >>"$WORK/$1.output"
}

# The best wall time of a command's runs, with the CPU time of that run.
best() { sort -n "$1" | head -1; }
best_wall() { best "$1" | cut -d' ' -f1; }

run_interleaved() {
  local name
  for _ in $(seq "$RUNS"); do
    for name in ours theirs ${startup+startup} "${BESIDE[@]}"; do
      run_named "$name"
    done
  done
}

# print_comparison "OURS LABEL" "THEIRS LABEL" "STARTUP LABEL" "OURS LESS START-UP LABEL" [GOAL]
print_comparison() {
  local ours_wall ours_cpu theirs_wall theirs_cpu startup_wall startup_cpu
  read -r ours_wall ours_cpu < <(best "$WORK/ours")
  read -r theirs_wall theirs_cpu < <(best "$WORK/theirs")
  read -r startup_wall startup_cpu < <(best "$WORK/startup")
  printf '%-45s%6.3f s wall  %6.2f s cpu\n' "$1:" "$ours_wall" "$ours_cpu"
  printf '%-45s%6.3f s wall  %6.2f s cpu\n' "$2:" "$theirs_wall" "$theirs_cpu"
  printf '%-45s%6.3f s wall  %6.2f s cpu\n' "$3:" "$startup_wall" "$startup_cpu"
  awk -v o="$ours_wall" -v s="$startup_wall" -v label="$4:" 'BEGIN { printf "%-45s%6.3f s wall\n", label, o - s }'
  awk -v o="$ours_wall" -v t="$theirs_wall" -v s="$startup_wall" -v goal="${5:-}" 'BEGIN {
    printf "%-45s%6.2f\n", "ratio ours/ffmpeg:", o / t
    printf "%-45s%6.2f%s\n", "ratio ours less the Wine start-up/ffmpeg:", (o - s) / t, goal }'
}
