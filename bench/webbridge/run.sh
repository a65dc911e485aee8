#!/usr/bin/env bash
# The page bridge's mean round trip over 1,000 deliveries (PEMMO_ROUNDS), in the Release build,
# on a private X display.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
. "$ROOT/bench/support/xdisplay.sh"
require_programs "$BUILD_DIR/bench/webbridge/webbridge-roundtrip"
WORK="$(mktemp -d)"
start_private_display "$WORK"
trap 'kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QT_QPA_PLATFORM=xcb
"$BUILD_DIR/bench/webbridge/webbridge-roundtrip" "${PEMMO_ROUNDS:-1000}"
