#!/usr/bin/env bash
# The notice display's CPU cost: whole display cycles (rise, 15 s hold, fade) under Xvfb beside a
# bare window with the same 8 ms timer for the same wall time, as CPU times and their ratio.
# Usage: bench/ledcycle.sh [CYCLES]   (default 2, about 17 s each)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
CYCLES=${1:-2}
start_driver_session ledbench

DRIVER=$BUILD_DIR/tests/panel/ledbench.exe
led=$(wine "$DRIVER" led "$CYCLES" </dev/null)
wall=$(sed -n 's/.*wall_ms=\([0-9]*\).*/\1/p' <<<"$led")
bare=$(wine "$DRIVER" bare "$wall" </dev/null)
led_cpu=$(sed -n 's/.*cpu_ms=\([0-9]*\).*/\1/p' <<<"$led")
bare_cpu=$(sed -n 's/.*cpu_ms=\([0-9]*\).*/\1/p' <<<"$bare")
echo "display, $CYCLES cycles: $led"
echo "bare 8 ms timer:       $bare"
awk -v l="$led_cpu" -v b="$bare_cpu" -v w="$wall" 'BEGIN {
  printf "CPU: display %.1f%% of a core, bare timer %.1f%%; ratio %.2fx (goal: at most 1.3x)\n",
         100 * l / w, 100 * b / w, (b > 0 ? l / b : 0) }'
