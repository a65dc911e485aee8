#!/usr/bin/env bash
# The workspace window's show to a revealed page after an early start (the controller's; the popover
# no longer asks for one, so as not to start the web host for a page that may not come)
# (goal: 2.5 s; while the person moves over the popover, no turn of the event loop longer than
# 100 ms), and the re-show of a hidden window (goal: 100 ms, no request), in the Release build, on
# a private X display. A cold show (nothing started ahead: a deep link, a notification, the hot
# key) is measured first, for reference.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
. "$ROOT/bench/support/xdisplay.sh"
require_programs "$BUILD_DIR/bench/workspace/workspace-show"
WORK="$(mktemp -d)"
start_private_display "$WORK"
trap 'kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QT_QPA_PLATFORM=xcb
"$BUILD_DIR/bench/workspace/workspace-show" "${PEMMO_ROUNDS:-20}" cold || true
"$BUILD_DIR/bench/workspace/workspace-show" "${PEMMO_ROUNDS:-20}" early
