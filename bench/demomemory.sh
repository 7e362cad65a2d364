#!/usr/bin/env bash
# The running demo's resident memory beside Wine's notepad: both started on one display of their
# own, in the same prefix and wineserver, with the demo's feeds served as scripts/run serves them;
# after SECONDS (default 60) each one's resident set is read, with its private (anonymous) and
# file-backed parts, and the ratio printed. A benchmark, not a test.
# Usage: bench/demomemory.sh [SECONDS]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
SECONDS_RUN=${1:-60}
set_up_machine
ensure_libmpeg2
configure_build tidelark >/dev/null

PROGRAM_DIR=$BUILD_DIR/panel
PIDS=()
end_bench() {
  local pid
  for pid in "${PIDS[@]}" $DEMO_PID; do kill "$pid" 2>/dev/null || true; done
  stop_session
}
trap end_bench EXIT
start_demo_server "$PROGRAM_DIR" 8642
[ -e /dev/snd ] || use_null_sound_device
TIDELARK_OWN_DISPLAY=1
start_display
start_wineserver

# The Linux process of this prefix that runs the Windows program NAME (its command line begins
# with the program's path; the launcher may have handed it on or ended).
windows_process() {
  local name=$1 pid first
  for pid in $(pgrep -i -f "$name"); do
    first=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -1) || continue
    [[ "${first,,}" == *"${name,,}" ]] || continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return 0; }
  done
  return 1
}

# "rss anon file" in MB.
resident() {
  awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 }
       END { printf "%.1f %.1f %.1f\n", r / 1024, a / 1024, f / 1024 }' "/proc/$1/status"
}

wine notepad </dev/null >/dev/null 2>&1 &
PIDS+=($!)
wine "$PROGRAM_DIR/tidelark.exe" </dev/null >/dev/null 2>&1 &
PIDS+=($!)
sleep "$SECONDS_RUN"
notepad=$(windows_process notepad.exe) || { log "notepad is not running"; exit 1; }
ours=$(windows_process tidelark.exe) || { log "the demo is not running"; exit 1; }
read -r ours_rss ours_anon ours_file < <(resident "$ours")
read -r notepad_rss notepad_anon notepad_file < <(resident "$notepad")
printf 'after %d s, resident     total      private    file-backed\n' "$SECONDS_RUN"
printf '%-22s %7.1f MB %7.1f MB %7.1f MB\n' "tidelark (the demo)" "$ours_rss" "$ours_anon" "$ours_file"
printf '%-22s %7.1f MB %7.1f MB %7.1f MB\n' "notepad" "$notepad_rss" "$notepad_anon" "$notepad_file"
awk -v o="$ours_rss" -v n="$notepad_rss" 'BEGIN { printf "ratio tidelark / notepad: %.2f (goal: at most 1.5)\n", o / n }'
