#!/bin/bash
# Sets the production archive path (pemmo-encode) against ffmpeg's libopus + WebM muxer on the
# same ten minutes of 16 kHz mono audio, and prints CPU seconds and peak memory of both.
#
#   bench/encode/compare.sh [PEMMO_ENCODE] [MINUTES]
#
# PEMMO_ENCODE defaults to build/bench/encode/pemmo-encode; SIGNAL=noise (default), sine, mix or
# speech (synthesized with ffmpeg's flite filter, looped) chooses the input. Goal: our CPU time at most 0.9 × ffmpeg's at
# our encoder settings (ffmpeg-voip5: VoIP, complexity 5), our peak memory flat in the input length
# (run with 1 and with 10 minutes to see it). Against ffmpeg's defaults (the audio application,
# complexity 10) the ratio is printed too, but it is no goal: about 93 % of our time is libopus's
# own (perf, on noise), so that ratio measures the modes the two settings choose for the signal
# (on noise ffmpeg's defaults take the cheaper one), not the path around the encoder.
set -euo pipefail

ENCODER=${1:-build/bench/encode/pemmo-encode}
MINUTES=${2:-10}
SIGNAL=${SIGNAL:-noise}
SECONDS_IN=$((MINUTES * 60))
[ -x /usr/bin/time ] || { echo "compare.sh needs /usr/bin/time (Debian package time)" >&2; exit 2; }
[ -x "$ENCODER" ] || { echo "no pemmo-encode at $ENCODER" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

case "$SIGNAL" in
  sine) SOURCE="sine=frequency=440:sample_rate=16000:duration=$SECONDS_IN" ;;
  noise) SOURCE="anoisesrc=color=pink:sample_rate=16000:amplitude=0.3:duration=$SECONDS_IN" ;;
  mix) SOURCE="sine=frequency=440:sample_rate=16000:duration=$SECONDS_IN[a];anoisesrc=color=pink:sample_rate=16000:amplitude=0.1:duration=$SECONDS_IN[b];[a][b]amix" ;;
  speech) SOURCE="" ;;
  *) echo "SIGNAL must be noise, sine, mix or speech" >&2; exit 2 ;;
esac
if [ "$SIGNAL" = speech ]; then
  ffmpeg -nostdin -v error -f lavfi -i "flite=text='Thanks everyone for joining. Today we will review \
the proposal, the pricing for the second year, and the rollout plan for the sales team. Could you walk us \
through the numbers? Sure, the discount applies to the first three hundred seats.'" -ar 16000 -ac 1 "$WORK/speech.wav"
  ffmpeg -nostdin -v error -stream_loop -1 -i "$WORK/speech.wav" -t "$SECONDS_IN" -ac 1 -ar 16000 -f s16le "$WORK/in.raw"
else
  ffmpeg -nostdin -v error -f lavfi -i "$SOURCE" -ac 1 -ar 16000 -f s16le "$WORK/in.raw"
fi

measure() { # label, command...: prints user+sys CPU seconds and peak RSS of the command
  local label=$1; shift
  /usr/bin/time -f "%U %S %M" -o "$WORK/time" "$@" > "$WORK/$label.out"
  read -r user sys rss < "$WORK/time"
  echo "$label $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $rss"
}

ours=$(measure pemmo "$ENCODER" "$WORK/in.raw" "$WORK/ours.webm")
theirs=$(measure ffmpeg ffmpeg -nostdin -v error -y -f s16le -ar 16000 -ac 1 -i "$WORK/in.raw" \
  -c:a libopus -b:a 24k -frame_duration 20 -f webm "$WORK/ffmpeg.webm")
# The same with our encoder settings (VoIP application, complexity 5): what the two paths around
# libopus cost, whatever mode the encoder picks for the signal.
alike=$(measure ffmpeg-voip5 ffmpeg -nostdin -v error -y -f s16le -ar 16000 -ac 1 -i "$WORK/in.raw" \
  -c:a libopus -b:a 24k -frame_duration 20 -application voip -compression_level 5 -f webm "$WORK/alike.webm")

read -r _ ourCpu ourRss <<< "$ours"
read -r _ theirCpu theirRss <<< "$theirs"
read -r _ alikeCpu alikeRss <<< "$alike"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-13s %8s %11s %10s\n' "" "cpu (s)" "peak (KiB)" "bytes"
printf '%-13s %8.2f %11d %10d\n' pemmo "$ourCpu" "$ourRss" "$(stat -c %s "$WORK/ours.webm")"
printf '%-13s %8.2f %11d %10d\n' ffmpeg "$theirCpu" "$theirRss" "$(stat -c %s "$WORK/ffmpeg.webm")"
printf '%-13s %8.2f %11d %10d\n' ffmpeg-voip5 "$alikeCpu" "$alikeRss" "$(stat -c %s "$WORK/alike.webm")"
echo "input: $MINUTES min of $SIGNAL"
echo "cpu pemmo/ffmpeg-voip5: $(ratio "$ourCpu" "$alikeCpu") (goal <= 0.90); pemmo/ffmpeg (its defaults, another mode): $(ratio "$ourCpu" "$theirCpu")"
# Our own report, for the record.
sed 's/^/pemmo-encode: /' "$WORK/pemmo.out"
