# Sourced by the benchmarks that set one of our drivers beside ffmpeg on the same file:
# compare_with_ffmpeg WORK RUNS NAME -- OURS... -- THEIRS... -- STARTUP...
# runs the three commands RUNS times each, interleaved so that all see the same load, and prints
# the best wall time of each with the CPU time of that run, ours less Wine's start-up (STARTUP:
# our driver started with no file), and the ratios. Our driver's last line is printed first.

# One run: "wall user+sys" in seconds.
timed_run() {
  local work=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true
  # time puts a line before the figures when the command fails (a driver with no file exits 2)
  tail -1 "$work/time" | awk '{printf "%s %.2f\n", $1, $2 + $3}'
}

compare_with_ffmpeg() {
  local work=$1 runs=$2 name=$3
  shift 4
  local ours=() theirs=() startup=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  while [ "$1" != -- ]; do theirs+=("$1"); shift; done
  shift
  startup=("$@")
  for _ in $(seq "$runs"); do
    timed_run "$work" "${ours[@]}" >>"$work/ours"
    timed_run "$work" "${theirs[@]}" >>"$work/theirs"
    timed_run "$work" "${startup[@]}" >>"$work/startup"
  done
  "${ours[@]}" 2>/dev/null | tail -1
  local ours_wall ours_cpu theirs_wall theirs_cpu startup_wall startup_cpu
  read -r ours_wall ours_cpu < <(sort -n "$work/ours" | head -1)
  read -r theirs_wall theirs_cpu < <(sort -n "$work/theirs" | head -1)
  read -r startup_wall startup_cpu < <(sort -n "$work/startup" | head -1)
  printf '%-45s%6.3f s wall  %6.2f s cpu\n' "$name (ours, under Wine):" "$ours_wall" "$ours_cpu"
  printf '%-45s%6.3f s wall  %6.2f s cpu\n' "ffmpeg -c copy -f null:" "$theirs_wall" "$theirs_cpu"
  printf '%-45s%6.3f s wall  %6.2f s cpu\n' "Wine start-up ($name with no file):" "$startup_wall" "$startup_cpu"
  awk -v n="$name less the Wine start-up:" -v o="$ours_wall" -v s="$startup_wall" 'BEGIN {
    printf "%-45s%6.3f s wall\n", n, o - s }'
  awk -v o="$ours_wall" -v t="$theirs_wall" -v s="$startup_wall" 'BEGIN {
    printf "%-45s%6.2f\n", "ratio ours/ffmpeg:", o / t
    printf "%-45s%6.2f\n", "ratio ours less the Wine start-up/ffmpeg:", (o - s) / t }'
}
