# Sourced by the benchmark scripts: start_private_display WORK [SCREEN] starts Xvfb on a display
# number no other server holds and exports DISPLAY and XVFB_PID. A number is taken by the server's
# own lock file (/tmp/.X<N>-lock, made exclusively), so runs that overlap each get their own: a
# server that finds its number taken exits, and the next free number is tried.
start_private_display() {
  local work="$1" screen="${2:-1280x800x24}" n tries
  for tries in $(seq 40); do
    n=$((200 + RANDOM % 800))
    [ -e "/tmp/.X$n-lock" ] && continue
    : >"$work/display"
    Xvfb :"$n" -screen 0 "$screen" -nolisten tcp -displayfd 3 3>"$work/display" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do
      [ -s "$work/display" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(cat "$work/display")" XVFB_PID
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
  done
  echo "no free X display" >&2
  return 1
}

# require_programs PROGRAM...: the benchmarks measure what is built; scripts/bench builds it.
require_programs() {
  local p
  for p in "$@"; do
    [ -x "$p" ] || { echo "missing $p: build it first (scripts/bench builds everything)" >&2; exit 2; }
  done
}

# private_home NAME: a fresh folder /tmp/pemmo-NAME.XXXXXX (in WORK) holding the home,
# configuration, data, cache and runtime folders the run uses, so it reads and leaves nothing of
# the user's.
private_home() {
  WORK="$(mktemp -d "/tmp/pemmo-$1.XXXXXX")"
  export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# end_private_run: stops the private display and removes WORK (with the document portal's mount
# the session may have left in it). For the scripts' exit traps.
end_private_run() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  fusermount -uz "$WORK/runtime/doc" 2>/dev/null || true # mounted only when a portal ran
  rm -rf "$WORK" 2>/dev/null || true
}

# start_private_desktop: what the whole application's benchmarks run in, after private_home: the
# private display (with the window manager, when one is installed, as WM_PID), the xcb platform,
# the web engine without its sandbox as root (as scripts/run starts the application), and a sound
# server of the run's own in its runtime folder with a null sink and a tone as the microphone
# (pemmo_bench_sink, pemmo_bench_mic). end_private_desktop stops them, for the exit traps.
start_private_desktop() {
  unset PULSE_SERVER
  start_private_display "$WORK"
  export QT_QPA_PLATFORM=xcb
  if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  WM_PID=""
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    WM_PID=$!
  fi
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit --load=module-native-protocol-unix \
    --log-target=file:"$WORK/pulse.log" 2>/dev/null
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl load-module module-null-sink sink_name=pemmo_bench_sink >/dev/null
  pactl load-module module-sine-source source_name=pemmo_bench_mic frequency=440 >/dev/null
  pactl set-default-sink pemmo_bench_sink
  pactl set-default-source pemmo_bench_mic
}

end_private_desktop() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  pulseaudio --kill 2>/dev/null || true
  end_private_run
}
