#!/usr/bin/env bash
# The application's surfaces while a person works (surfaces-app, whose opening comment says what
# each case does): the command bar open and idle, the phone window open and idle, the popover open
# and idle, every surface opened once and closed, and the workspace window alone opened and closed. Each case is its own application start, on a
# private HOME, session bus, X display (with a window manager when one is installed) and
# sound server (a null sink and a tone as the microphone, for the meeting panel's recording). The
# load average is printed beside every figure: the machine may be shared.
# Goal: the command bar and the phone window each at most 0.5 % of a core, the idle bar laying
# out and painting nothing but its caret, the idle popover at most 0.4 % of a core and drawn whole
# at most 5 times a second (its background wash's drift: a step composes the wash's region alone,
# over kept pictures of the frame beneath it and of the rows above it); 30 s
# after every surface closed, and 30 s after the workspace window alone closed, no web engine
# process, resident memory within 30 % of rest (the views the design keeps once made stay) and the CPU back to rest (rest measured before any
# web engine ran;
# with calls ringing here, no web page but the phone's). The application's CPU is the kernel's
# own sum, to the microsecond: a 20 s span tells 0.1 % apart from nothing by 20 ms against a few
# microseconds of error. PEMMO_SURFACES_SECONDS (20) is each measured span; arguments name the
# cases to run (all by default); PEMMO_SURFACES_WRAPPER (a command, heaptrack say) runs the
# application under it. Exits 1 when a goal is missed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
SECONDS_EACH="${PEMMO_SURFACES_SECONDS:-20}"
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(commandbar phone popover surfaces surfaces-ringing workspace)
. "$ROOT/bench/support/xdisplay.sh"
require_programs "$BUILD_DIR/bench/surfaces/surfaces-app"
for p in pulseaudio pactl Xvfb dbus-run-session; do
  command -v "$p" >/dev/null || { echo "surfaces: $p is missing (scripts/setup installs it)" >&2; exit 2; }
done

private_home surfaces
trap end_private_desktop EXIT
start_private_desktop

status=0
for c in "${CASES[@]}"; do
  echo "-- $c (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  rc=0
  dbus-run-session -- ${PEMMO_SURFACES_WRAPPER:-} "$BUILD_DIR/bench/surfaces/surfaces-app" --case "$c" --seconds "$SECONDS_EACH" \
    --mic pemmo_bench_mic 2>"$WORK/$c.log" || rc=$?
  echo "   (load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ "$rc" -ge 2 ]; then tail -20 "$WORK/$c.log" >&2; fi
  [ "$rc" -eq 0 ] || status=1
done
exit "$status"
