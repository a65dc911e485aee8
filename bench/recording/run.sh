#!/usr/bin/env bash
# The application recording a meeting with its panel shown, against the simplest peer that records
# the same sources: parec piped into opusenc (16 kHz mono at 24 kb/s, as the application encodes),
# one pipeline for the microphone and one for the meeting's output, measured over the same windows
# in the same run. Both lanes are recorded (a pipe-source microphone, and a player tapped by
# process in the meeting), with a live transcript line pushed once a second, for
# PEMMO_RECORDING_SECONDS (120) with the panel collapsed, then as long expanded.
# The two sources speak (two synthesized voices, each looping a few sentences), as a meeting does:
# an Opus encoder's cost follows what it encodes, and on a pure tone the peer's encoder takes its
# cheap music path, which measures the two encoders' choice of mode rather than the recording.
# PEMMO_RECORDING_SIGNAL=tone plays steady tones instead (440 Hz and 1000 Hz), for reference.
# That peer does about four times the application's encoding (two encoders at their default
# complexity); beside it runs the peer that does the same work as the application: ffmpeg reading
# both sources from the sound server, mixing them into one mono stream and encoding it with
# libopus at the application's settings (16 kHz, 24 kb/s, VoIP, complexity 5, 20 ms frames) into
# one WebM.
# With the settings portal installed (scripts/setup), a third window measures the panel collapsed
# with the desktop's animations turned off (gsettings, in a keyfile of the run's own, passed on by
# the portal as on a person's desktop): what of the collapsed panel's cost is its motion.
# Goal: on the application's main thread, where the panel lives (the encoder's and capture
# threads' cost follows the sound, not the panel), collapsed at most 0.40 % of a core above
# expanded, with the desktop's animations off at most 0.25 % above (the pill's caption and level
# meter follow the meeting; the expanded panel's Now tab shows neither), and the collapsed panel's
# motion (meter, caption, caret) at most 0.30 % of a core; each state at most 0.40 x the parec/opusenc
# peer and 0.75 x the same-work peer (the application's encoder alone costs about 0.3 x the
# same-work peer, whose encoder does the same work; recording-app prints this floor each run).
# PEMMO_RECORDING_LONG=N (5000 for a synthetic hour) measures instead the collapsed panel at the
# meeting's start and after N more final lines: goal, the main thread at most 0.50 % of a core in
# both and the end within 20 % of the start.
# Private HOME, session bus, sound server and X display; every peer is gone (killed outright when
# it does not end) before the sound server is. Exits 1 when a goal is missed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
SECONDS_EACH="${PEMMO_RECORDING_SECONDS:-120}"
. "$ROOT/bench/support/xdisplay.sh"
require_programs "$BUILD_DIR/bench/recording/recording-app"
for p in pulseaudio pactl parec pacat opusenc ffmpeg Xvfb dbus-run-session; do
  command -v "$p" >/dev/null || { echo "recording: $p is missing (scripts/setup installs it)" >&2; exit 2; }
done

private_home recording
unset PULSE_SERVER # the run starts its own sound server

PIDS=()
XVFB_PID=""
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  # ffmpeg ignores SIGTERM once its sound server is gone: each peer ends (or is killed) first.
  for p in "${PIDS[@]}"; do
    for _ in $(seq 20); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  pulseaudio --kill 2>/dev/null || true
  end_private_run
}
trap cleanup EXIT
start_private_display "$WORK"
export QT_QPA_PLATFORM=xcb

pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit --load=module-native-protocol-unix \
  --log-target=file:"$WORK/pulse.log" 2>/dev/null
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl load-module module-null-sink sink_name=pemmo_bench_sink >/dev/null
pactl load-module module-pipe-source source_name=pemmo_bench_mic file="$WORK/mic.fifo" format=s16le rate=48000 \
  channels=1 >/dev/null
pactl set-default-sink pemmo_bench_sink
pactl set-default-source pemmo_bench_mic
for _ in $(seq 100); do [ -p "$WORK/mic.fifo" ] && break; sleep 0.1; done
mkfifo "$WORK/meeting.fifo"
# source NAME TEXT VOICE FREQUENCY: writes the source's sound to $WORK/NAME.fifo at real-time pace,
# looped: TEXT spoken by VOICE, or a tone of FREQUENCY.
source_sound() {
  if [ "${PEMMO_RECORDING_SIGNAL:-speech}" = tone ]; then
    "$ROOT/scripts/tone-writer" "$4" 48000 "$WORK/$1.fifo" &
  else
    ffmpeg -nostdin -v error -f lavfi -i "flite=text='$2':voice=$3" -ar 48000 -ac 1 "$WORK/$1.wav"
    ffmpeg -nostdin -v error -re -stream_loop -1 -i "$WORK/$1.wav" -f s16le -ar 48000 -ac 1 - >"$WORK/$1.fifo" &
  fi
  PIDS+=($!)
}
source_sound mic "Thanks everyone for joining. Today we will review the proposal, the pricing for the second \
year, and the rollout plan for the sales team. Could you walk us through the numbers?" slt 440
# The meeting: a player in the default sink.
source_sound meeting "Sure. The discount applies to the first three hundred seats, and the second year is \
priced per active user. We would like to start the rollout in March with the east region." rms 1000
pacat --playback --raw --format=s16le --rate=48000 --channels=1 --client-name="Bench meeting" "$WORK/meeting.fifo" &
MEETING=$!
PIDS+=("$MEETING")

# The peer: each source read by parec and encoded by opusenc as the application encodes.
PEER=()
peer() { # peer SOURCE NAME
  mkfifo "$WORK/$2.pcm"
  opusenc --quiet --raw --raw-rate 16000 --raw-chan 1 --bitrate 24 - "$WORK/$2.opus" <"$WORK/$2.pcm" &
  PEER+=($!)
  PIDS+=($!)
  parec --device="$1" --raw --format=s16le --rate=16000 --channels=1 >"$WORK/$2.pcm" 2>/dev/null &
  PEER+=($!)
  PIDS+=($!)
}
peer pemmo_bench_mic mic
peer pemmo_bench_sink.monitor meeting
# The same-work peer: one process, both sources, one mix, one encoder, one WebM.
ffmpeg -nostdin -v error -f pulse -sample_rate 16000 -channels 1 -i pemmo_bench_mic \
  -f pulse -sample_rate 16000 -channels 1 -i pemmo_bench_sink.monitor \
  -filter_complex "[0:a][1:a]amix=inputs=2:normalize=0[mix]" -map "[mix]" -ac 1 -ar 16000 \
  -c:a libopus -application voip -compression_level 5 -b:a 24k -frame_duration 20 "$WORK/same-work.webm" &
SAME_WORK=$!
PIDS+=("$SAME_WORK")

ANIMATIONS_OFF=()
if [ -x /usr/libexec/xdg-desktop-portal-gtk ] && command -v gsettings >/dev/null; then
  # The portal the session bus starts reads the desktop's settings from the run's own keyfile.
  export GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME
  # ... and names the settings backend alone, whatever other backends the machine has installed.
  mkdir -p "$WORK/portals"
  printf '[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\nInterfaces=org.freedesktop.impl.portal.Settings;\nUseIn=gnome\n' \
    >"$WORK/portals/gtk.portal"
  export XDG_DESKTOP_PORTAL_DIR="$WORK/portals"
  gsettings set org.gnome.desktop.interface enable-animations true
  ANIMATIONS_OFF=(--animations-off)
fi

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
dbus-run-session -- "$BUILD_DIR/bench/recording/recording-app" --mic pemmo_bench_mic --meeting-pid "$MEETING" \
  --seconds "$SECONDS_EACH" --peer "$(IFS=,; echo "${PEER[*]}")" --same-work-peer "$SAME_WORK" "${ANIMATIONS_OFF[@]}" \
  ${PEMMO_RECORDING_LONG:+--long-meeting "$PEMMO_RECORDING_LONG"} \
  2>"$WORK/app.log" || status=$?
echo "machine after: load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$status" -ge 2 ]; then
  tail -20 "$WORK/app.log" >&2
fi
exit "$status"
