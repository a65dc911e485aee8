#!/usr/bin/env bash
# Pemmo signed in and idle against the development service for PEMMO_IDLE_SECONDS (600): the CPU
# it used (goal: at most 0.1 % of one core), its resident memory at the end (goal: at most 55 MB)
# and that no web view process runs, with PEMMO_IDLE_CROWD (600) other idle processes running, as
# on a developer's desktop. It also prints each thread's wake-ups per second (its context switches
# over the idle span) and CPU ticks, so that what still wakes is named. Private HOME, session bus,
# keyring and X display (Xvfb when present, else offscreen). Exits 1 when a goal is missed, or when
# a library that loads with the first use of its surface (the meeting video's media libraries, the
# speech decoder) is mapped at rest, or the phone number formatting library at all (it runs in its
# own helper program, pemmo-phone-numbers).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-release}"
IDLE_SECONDS="${PEMMO_IDLE_SECONDS:-600}"
SETTLE_SECONDS="${PEMMO_IDLE_SETTLE_SECONDS:-20}"
CROWD="${PEMMO_IDLE_CROWD:-600}"
. "$ROOT/bench/support/xdisplay.sh"
require_programs "$BUILD_DIR/PemmoMac/app/pemmo" "$BUILD_DIR/devservice/pemmo-devservice" "$BUILD_DIR/bench/idle/idle-signin"

private_home idle
mkdir -p "$XDG_CONFIG_HOME/Pemmo"
printf '[General]\npemmo.environment=development\n' >"$XDG_CONFIG_HOME/Pemmo/Pemmo.conf"
export BUILD_DIR IDLE_SECONDS SETTLE_SECONDS WORK CROWD

XVFB_PID=""
if command -v Xvfb >/dev/null; then
  start_private_display "$WORK"
  export QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi
# The desktop portal may have mounted its document folder in the runtime folder.
trap end_private_run EXIT

dbus-run-session -- bash -c '
  set -euo pipefail
  echo -n pemmo-idle | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  sleep 1
  "$BUILD_DIR/devservice/pemmo-devservice" --rest-port 8000 --ws-port 8001 --web-port 5173 2>"$WORK/devservice.log" &
  DEV=$!
  trap "kill $DEV 2>/dev/null || true" EXIT
  for _ in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:8000/ && break; sleep 0.1; done
  "$BUILD_DIR/bench/idle/idle-signin"
  # The crowd: idle processes of this user, as a desktop runs hundreds of them.
  CROWD_PIDS=()
  for _ in $(seq "$CROWD"); do sleep 100000 & CROWD_PIDS+=($!); done
  "$BUILD_DIR/PemmoMac/app/pemmo" >"$WORK/pemmo.log" 2>&1 &
  PEMMO=$!
  trap "kill $PEMMO $DEV ${CROWD_PIDS[*]:-} 2>/dev/null || true" EXIT
  sleep "$SETTLE_SECONDS"
  grep -q "/workspaces/current" "$WORK/devservice.log" || { echo "pemmo did not start signed in"; exit 1; }
  ticks() { awk "{print \$14 + \$15}" /proc/$PEMMO/stat; }
  # One line per thread: id, context switches (each one a wake-up of a sleeping thread), CPU ticks, name.
  threads() {
    for t in /proc/$PEMMO/task/*; do
      sw=$(awk "/^(non)?voluntary_ctxt_switches:/ {n += \$2} END {print n}" "$t/status" 2>/dev/null) || continue
      cpu=$(sed "s/.*) //" "$t/stat" 2>/dev/null | awk "{print \$12 + \$13}") || continue
      echo "$(basename "$t") $sw $cpu $(cat "$t/comm" 2>/dev/null | tr " " "_")"
    done
  }
  HZ=$(getconf CLK_TCK)
  threads >"$WORK/threads.before"
  before=$(ticks)
  sleep "$IDLE_SECONDS"
  after=$(ticks)
  threads >"$WORK/threads.after"
  echo "per thread over ${IDLE_SECONDS} s (wake-ups per second, CPU ms):"
  awk -v s="$IDLE_SECONDS" -v hz="$HZ" "NR == FNR {sw[\$1] = \$2; cpu[\$1] = \$3; next}
    (\$1 in sw) {printf \"  %-16s %7.3f wake-ups/s %8.0f ms\\n\", \$4, (\$2 - sw[\$1]) / s, (\$3 - cpu[\$1]) * 1000 / hz}" \
    "$WORK/threads.before" "$WORK/threads.after" | sort -k2 -nr
  rss_kb=$(awk "/^VmRSS:/ {print \$2}" /proc/$PEMMO/status)
  # Where the resident memory is: anonymous (the heap and the arenas of other threads, stacks)
  # against file-backed (the libraries and fonts mapped from disk).
  awk "/^Rss:/ {rss = \$2} /^Anonymous:/ {anon = \$2} /^Shmem:/ {shm = \$2}
    END {printf \"resident %.1f MB: anonymous %.1f MB, file-backed %.1f MB, shared memory %.1f MB\\n\", rss / 1024, anon / 1024, (rss - anon - shm) / 1024, shm / 1024}" \
    /proc/$PEMMO/smaps_rollup
  awk "/^[0-9a-f]+-[0-9a-f]+ / {heap = (\$6 == \"[heap]\")} heap && /^Rss:/ {printf \"  of it the main heap %.1f MB\\n\", \$2 / 1024}" \
    /proc/$PEMMO/smaps
  web=$(pgrep -f QtWebEngineProcess -P $PEMMO || true)
  # The media libraries are loaded with the first meeting video, the speech decoder with the first
  # question: never at rest. Phone numbers are formatted by a helper program, never in this one.
  media=$(grep -oE "lib(avcodec|avformat|swscale|pemmo_capture_media|pocketsphinx|pemmo_speech_decoder|phonenumber)[^ ]*\.so[.0-9]*" /proc/$PEMMO/maps | sort -u | tr "\n" " " || true)
  cpu=$(awk -v t=$((after - before)) -v hz=$HZ -v s=$IDLE_SECONDS "BEGIN {printf \"%.3f\", t / hz / s * 100}")
  rss=$(awk -v k=$rss_kb "BEGIN {printf \"%.1f\", k / 1024}")
  echo "idle ${IDLE_SECONDS} s signed in beside ${CROWD} other processes: cpu ${cpu} % of one core (goal 0.1), resident ${rss} MB (goal 55), web view processes: ${web:-none}, libraries of unopened surfaces mapped: ${media:-none}"
  ok=1
  awk -v c=$cpu "BEGIN {exit !(c <= 0.1)}" || ok=0
  awk -v r=$rss "BEGIN {exit !(r <= 55)}" || ok=0
  [ -z "$web" ] || ok=0
  [ -z "$media" ] || ok=0
  [ $ok = 1 ] && echo "idle: within goals" || { echo "idle: over a goal"; exit 1; }
'
