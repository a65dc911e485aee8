#!/usr/bin/env bash
# What a person sees of the command bar from its hot key and of the popover from the status item
# (first-pixels, whose opening comment says how it reads the screen), in the Release build: the
# whole application on a private HOME, session bus, X display with a window manager (openbox) and
# sound server. The load average is printed beside the figures: the machine may be shared.
# Goal: warm, first pixels within 50 ms and settled within 150 ms; cold, both within 250 ms (the
# docked bar settles after its designed 0.28 s reveal).
# PEMMO_FIRST_PIXELS_ROUNDS (10) is the number of warm openings of each. Exits 1 when a goal is missed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
. "$ROOT/bench/support/xdisplay.sh"
require_programs "$BUILD_DIR/bench/firstpixels/first-pixels"
for p in pulseaudio pactl Xvfb dbus-run-session openbox; do
  command -v "$p" >/dev/null || { echo "first-pixels: $p is missing (scripts/setup installs it)" >&2; exit 2; }
done

private_home first-pixels
unset PULSE_SERVER # the run starts its own sound server
WM_PID=""
cleanup() {
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  pulseaudio --kill 2>/dev/null || true
  end_private_run
}
trap cleanup EXIT
start_private_display "$WORK"
export QT_QPA_PLATFORM=xcb
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
openbox >/dev/null 2>&1 &
WM_PID=$!

pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit --load=module-native-protocol-unix \
  --log-target=file:"$WORK/pulse.log" 2>/dev/null
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl load-module module-null-sink sink_name=pemmo_bench_sink >/dev/null
pactl load-module module-sine-source source_name=pemmo_bench_mic frequency=440 >/dev/null
pactl set-default-sink pemmo_bench_sink
pactl set-default-source pemmo_bench_mic

echo "-- first pixels (load average $(cut -d' ' -f1-3 /proc/loadavg))"
rc=0
dbus-run-session -- ${PEMMO_FIRST_PIXELS_WRAPPER:-} "$BUILD_DIR/bench/firstpixels/first-pixels" --rounds "${PEMMO_FIRST_PIXELS_ROUNDS:-10}" \
  --mic pemmo_bench_mic 2>"$WORK/first-pixels.log" || rc=$?
# PEMMO_FIRST_PIXELS_TRACE=1 lists every change of each opening's window, with its time and area.
[ -z "${PEMMO_FIRST_PIXELS_TRACE:-}" ] || cat "$WORK/first-pixels.log" >&2
echo "   (load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
if [ "$rc" -ge 2 ]; then tail -20 "$WORK/first-pixels.log" >&2; fi
exit "$rc"
