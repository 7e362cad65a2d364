#!/usr/bin/env bash
# What one article with a long description costs the notice display: the time from taking the
# article to its drawn display, for descriptions of 4 KB, 400 KB and 4 MB.
# Usage: bench/ledlongtext.sh
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
start_driver_session ledbench

DRIVER=$BUILD_DIR/tests/panel/ledbench.exe
for bytes in 4096 409600 4194304; do
  wine "$DRIVER" long "$bytes" </dev/null
done
echo "(goal: a 4 MB description shows within 200 ms)"
