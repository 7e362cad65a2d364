#!/usr/bin/env bash
# What filing one new-arrivals feed costs the panel's UI thread (filing, pruning and both sorts,
# under the list lock): a feed of 50,000 sites into empty lists, and into lists of 50,000 sites.
# Usage: bench/newarrivalsfiling.sh [sites]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
start_driver_session filingbench

wine "$BUILD_DIR/tests/feedcore/filingbench.exe" "${1:-50000}" </dev/null
echo "(goal: 50,000 arrivals into empty lists within a second)"
