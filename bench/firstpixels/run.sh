#!/usr/bin/env bash
# What a person sees of the command bar from its hot key and of the popover from the status item
# (first-pixels, whose opening comment says how it reads the screen), in the Release build: the
# whole application on a private HOME, session bus, X display with a window manager (openbox) and
# sound server. The load average is printed beside the figures: the machine may be shared.
# Then once more the docked bar alone, with the desktop's animations turned off through the real
# settings portal on a session bus of its own (first-pixels --reduced-motion starts it). Between the
# two, the same on a desktop whose background is not black, as no person's is: a black frame of a
# window then counts as pixels it shows.
# Goal: warm, first pixels within 50 ms and settled within 150 ms; cold, both within 250 ms (the
# docked bar settles after its designed 0.28 s reveal; with the desktop's animations off it has no
# reveal, and the plain goal holds).
# PEMMO_FIRST_PIXELS_ROUNDS (10) is the number of warm openings of each. Exits 1 when a goal is
# missed, 2 when a run could not measure (its log's end is shown).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
. "$ROOT/bench/support/xdisplay.sh"
require_programs "$BUILD_DIR/bench/firstpixels/first-pixels"
for p in pulseaudio pactl Xvfb dbus-run-session openbox; do
  command -v "$p" >/dev/null || { echo "first-pixels: $p is missing (scripts/setup installs it)" >&2; exit 2; }
done

private_home first-pixels
trap end_private_desktop EXIT
start_private_desktop

# first_pixels LOG ARGS...: one run of the program on a session bus of its own; its status in rc
# when worse than what rc holds.
rc=0
first_pixels() {
  local log="$WORK/$1" status=0
  shift
  dbus-run-session -- ${PEMMO_FIRST_PIXELS_WRAPPER:-} "$BUILD_DIR/bench/firstpixels/first-pixels" \
    --rounds "${PEMMO_FIRST_PIXELS_ROUNDS:-10}" --mic pemmo_bench_mic "$@" 2>"$log" || status=$?
  # PEMMO_FIRST_PIXELS_TRACE=1 lists every change of each opening's window, with its time and area.
  [ -z "${PEMMO_FIRST_PIXELS_TRACE:-}" ] || cat "$log" >&2
  if [ "$status" -ge 2 ]; then tail -20 "$log" >&2; fi
  [ "$status" -le "$rc" ] || rc=$status
}

echo "-- first pixels (load average $(cut -d' ' -f1-3 /proc/loadavg))"
first_pixels first-pixels.log
echo "-- first pixels on a grey-blue desktop background (load average $(cut -d' ' -f1-3 /proc/loadavg))"
first_pixels first-pixels-grey.log --root-colour 5b6b7c
echo "-- first pixels, the desktop's animations off (load average $(cut -d' ' -f1-3 /proc/loadavg))"
first_pixels first-pixels-reduced-motion.log --reduced-motion
echo "   (load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
exit "$rc"
