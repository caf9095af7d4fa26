#!/usr/bin/env bash
# CPU of the whole engine while it plays a 320 kbit/s track in real time on
# the sound library's null output (goal: under 1% of one core), and the time
# quit takes while it plays (goal: under 2 s); the sound library's own share
# (its device playing silence, nothing else); the outside decoder on the
# same track and output. Figures swing with the machine's load: compare runs
# made one after another, and note the load average the run prints.
set -euo pipefail
BUILD="$1"
DATA="$BUILD/bench-data/player"
mkdir -p "$DATA"
TRACK="$DATA/track320.mp3"
if [ ! -s "$TRACK" ]; then
  sox -n -r 44100 -c 2 -b 16 "$DATA/track.wav" synth 30 pinknoise synth 30 sine mix 220-880 vol 0.5
  lame --quiet -b 320 "$DATA/track.wav" "$TRACK"
  rm -f "$DATA/track.wav"
fi
PLAYBACK_BENCH_TRACK="$TRACK" ALSOFT_DRIVERS=null "$BUILD/bin/playback_bench"

# Side by side: the outside decoder playing the same file in real time
# through the same sound library's null output, measured over the same
# window as the engine (seconds 2 to 12): CPU of the whole process as a
# share of one core, and its threads' wake-ups per second.
if command -v mpg123 >/dev/null; then
  usage() {  # CPU nanoseconds and context switches of every thread of $1
    local ns=0 sw=0 t
    for t in /proc/"$1"/task/*; do
      ns=$((ns + $(cut -d' ' -f1 "$t/schedstat")))
      sw=$((sw + $(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }' "$t/status")))
    done
    echo "$ns $sw"
  }
  ALSOFT_DRIVERS=null mpg123 -q -o openal "$TRACK" >/dev/null 2>&1 &
  PLAYER=$!
  sleep 2
  BEFORE=$(usage $PLAYER)
  sleep 10
  AFTER=$(usage $PLAYER)
  kill $PLAYER 2>/dev/null || true
  wait $PLAYER 2>/dev/null || true
  awk -v b="$BEFORE" -v a="$AFTER" 'BEGIN {
    split(b, x, " "); split(a, y, " ");
    printf "mpg123 playing the same track (null output, real time): %.3f%% of one core, %.1f wake-ups/s\n",
           (y[1] - x[1]) / 1e9 / 10 * 100, (y[2] - x[2]) / 10 }'

  # Its decoding alone: the test output does not wait for the clock, so the
  # CPU time for the whole file over the file's length is what decoding
  # costs in real time.
  SECONDS_OF_MUSIC=30
  TIMEFORMAT='%3U %3S'
  USED=$( { time mpg123 -q -o test "$TRACK" >/dev/null 2>&1 ; } 2>&1 )
  awk -v used="$USED" -v len="$SECONDS_OF_MUSIC" 'BEGIN {
    split(used, t, " ");
    printf "mpg123 decoding the same track alone: %.2f%% of one core per second of music\n",
           100 * (t[1] + t[2]) / len }'
fi
