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
