# Sourced by the benchmarks that time one of our programs under Wine beside a native program on
# the same file: with the arrays ours, theirs and startup (our program with no file: the start of
# a Wine process, which the native program does not pay) and WORK and RUNS set,
# run_interleaved runs each RUNS times, interleaved so that all see the same load, and
# print_comparison prints the best wall times with their CPU times and the ratios.

# One run: "wall user+sys" in seconds.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$WORK/time" "$@" >/dev/null 2>&1 || true
  # time puts a line before the figures when the command fails (our programs with no file exit 2)
  tail -1 "$WORK/time" | awk '{printf "%s %.2f\n", $1, $2 + $3}'
}

# The best wall time of a command's runs, with the CPU time of that run.
best() { sort -n "$1" | head -1; }

run_interleaved() {
  for _ in $(seq "$RUNS"); do
    timed "${ours[@]}" >>"$WORK/ours"
    timed "${theirs[@]}" >>"$WORK/theirs"
    timed "${startup[@]}" >>"$WORK/startup"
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
