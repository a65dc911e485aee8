#!/usr/bin/env bash
# Films the same 1280×720 test window, changing every frame at 12 fps, with our path
# (window-video-film: XDamage + MIT-SHM grab, libswscale to NV12, libx264 + AAC into a fragmented
# MP4) and with `ffmpeg -f x11grab -framerate 12` + libx264 at the same settings (High, veryfast,
# zero latency, no B-frames, 800 kb/s), and prints the CPU seconds and peak memory of both.
#
#   bench/window-video/compare.sh [BUILD_DIR] [SECONDS]
#
# Goal: our CPU at most 1.2 × ffmpeg's; our resident memory flat (window-video-film prints it at
# 10 % of the run and at its end). Runs on a private Xvfb when no display is set.
set -euo pipefail
BUILD=${1:-build}
SECONDS_RUN=${2:-300}
FILM="$BUILD/bench/window-video/window-video-film"
# The tests' copy when they are built, the benchmarks' own otherwise (a build without tests).
WINDOW_PROGRAM="$BUILD/tests/video/pemmo-video-test-window"
[ -x "$WINDOW_PROGRAM" ] || WINDOW_PROGRAM="$BUILD/bench/window-video/pemmo-video-test-window"
[ -x /usr/bin/time ] || { echo "compare.sh needs /usr/bin/time (Debian package time)" >&2; exit 2; }
[ -x "$FILM" ] && [ -x "$WINDOW_PROGRAM" ] || { echo "build window-video-film and pemmo-video-test-window first" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi
WORK=$(mktemp -d)
coproc WINDOW { "$WINDOW_PROGRAM" --title "Zoom Meeting" --size 1280x720 --fps 12; }
trap 'kill "$WINDOW_PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
read -r WINDOW_ID <&"${WINDOW[0]}"
read -r _ready <&"${WINDOW[0]}"

echo "pemmo:  $SECONDS_RUN s of window $WINDOW_ID"
/usr/bin/time -f "pemmo:  cpu %U user + %S sys s, peak %M kB" \
  "$FILM" --window "$WINDOW_ID" --seconds "$SECONDS_RUN" --out "$WORK/pemmo.mp4" 2>&1
/usr/bin/time -f "ffmpeg: cpu %U user + %S sys s, peak %M kB" \
  ffmpeg -nostdin -v error -f x11grab -framerate 12 -video_size 1280x720 -i "$DISPLAY+0,0" -t "$SECONDS_RUN" \
    -c:v libx264 -profile:v high -preset veryfast -tune zerolatency -bf 0 -b:v 800k -pix_fmt yuv420p \
    -movflags empty_moov+default_base_moof -frag_duration 10000000 -y "$WORK/ffmpeg.mp4" 2>&1
