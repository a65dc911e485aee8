#!/usr/bin/env bash
# The page bridge's mean round trip over 1,000 deliveries (PEMMO_ROUNDS), in the Release build,
# on a private X display.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
cmake --build "$BUILD_DIR" --target webbridge-roundtrip >/dev/null
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QT_QPA_PLATFORM=xcb
xvfb-run -a "$BUILD_DIR/bench/webbridge/webbridge-roundtrip" "${PEMMO_ROUNDS:-1000}"
