#!/usr/bin/env bash
# The workspace window's show to a revealed page (goal: 2.5 s) and the re-show of a hidden window
# (goal: 100 ms, no request), in the Release build, on a private X display.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
cmake --build "$BUILD_DIR" --target workspace-show >/dev/null
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QT_QPA_PLATFORM=xcb
xvfb-run -a "$BUILD_DIR/bench/workspace/workspace-show" "${PEMMO_ROUNDS:-20}"
