#!/usr/bin/env bash
# Runs the detector benchmark, on a private Xvfb when no display is set.
set -euo pipefail
BENCH="${BUILD_DIR:?}/bench/detector/detector_poll_bench"
if [ -n "${DISPLAY:-}" ]; then exec "$BENCH" "$@"; fi
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$BENCH" "$@"
