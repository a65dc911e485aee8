#!/usr/bin/env bash
# Runs the detector benchmark, on a private Xvfb when no display is set.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BENCH="${BUILD_DIR:?}/bench/detector/detector_poll_bench"
if [ -n "${DISPLAY:-}" ]; then exec "$BENCH" "$@"; fi
. "$ROOT/bench/support/xdisplay.sh"
WORK="$(mktemp -d)"
start_private_display "$WORK" 1920x1080x24
trap 'kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
"$BENCH" "$@"
