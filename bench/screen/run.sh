#!/usr/bin/env bash
# Runs the screen-context benchmark, on a private Xvfb when no display is set.
set -euo pipefail
BENCH="${BUILD_DIR:?}/bench/screen/screen_context_bench"
if [ -n "${DISPLAY:-}" ]; then exec "$BENCH" "$@"; fi
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$BENCH" "$@"
