#!/usr/bin/env bash
# CPU of the whole engine while it plays a 320 kbit/s track in real time on
# the sound library's null output (goal: under 1% of one core), and the time
# quit takes while it plays (goal: under 2 s).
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

# Side by side: the outside decoder playing the same file to its null output.
# That output does not wait for the clock, so its CPU time for the whole file
# divided by the file's length is its share of one core in real time.
if command -v mpg123 >/dev/null; then
  SECONDS_OF_MUSIC=30
  TIMEFORMAT='%3U %3S'
  USED=$( { time mpg123 -q -o test "$TRACK" >/dev/null 2>&1 ; } 2>&1 )
  awk -v used="$USED" -v len="$SECONDS_OF_MUSIC" 'BEGIN {
    split(used, t, " ");
    printf "mpg123 on the same track (null output): %.2f%% of one core per second of music\n",
           100 * (t[1] + t[2]) / len }'
fi
