#!/usr/bin/env bash
# Decoding speed of the layer III decoder beside the reference decoders, all
# on one core: the same long joint-stereo stream (made here from a few
# minutes of varied synthetic audio) decoded to raw PCM by each, best of
# three runs, as a multiple of real time and relative to mpg123.
set -euo pipefail
BUILD="$1"
DATA="$BUILD/bench-data/mpegaudio"
mkdir -p "$DATA"
STREAM="$DATA/long.mp3"
SECONDS_OF_AUDIO=240
for tool in sox lame mpg123 ffmpeg; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/install-deps.sh)"; exit 1; }
done
[ -x "$BUILD/bin/mpadecode" ] || { echo "missing $BUILD/bin/mpadecode (build first)"; exit 1; }

if [ ! -s "$STREAM" ]; then
  parts=()
  # Sweeps, noise, plucked chords and a square tone: every block type and stereo mode gets used.
  sox -q -n -r 44100 -c 2 "$DATA/a.wav" synth 60 sine 60-15000 pinknoise vol 0.5
  sox -q -n -r 44100 -c 2 "$DATA/b.wav" synth 60 pluck C3 pluck E4 tremolo 5 60 vol 0.7
  sox -q -n -r 44100 -c 2 "$DATA/c.wav" synth 60 square 220 brownnoise vol 0.4
  sox -q -n -r 44100 -c 2 "$DATA/d.wav" synth 60 sine 440 sine 445 synth sine amod 0.3 vol 0.6
  sox -q "$DATA/a.wav" "$DATA/b.wav" "$DATA/c.wav" "$DATA/d.wav" "$DATA/all.wav"
  lame --quiet -t -m j -b 192 "$DATA/all.wav" "$STREAM"
  rm -f "$DATA"/[abcd].wav "$DATA/all.wav"
fi

PIN=()
command -v taskset >/dev/null && PIN=(taskset -c 0)
OUT="$DATA/out.raw"

best_time() {  # best wall time in seconds of three runs of "$@"
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "${PIN[@]}" "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 $best" | awk '{d=$2-$1; if ($3=="" || d<$3) print d; else print $3}')
  done
  echo "$best"
}

declare -A T
T[mpadecode]=$(best_time "$BUILD/bin/mpadecode" "$STREAM" "$OUT")
T[mpg123_generic]=$(best_time sh -c "mpg123 -q --cpu generic -s '$STREAM' > '$OUT'")
T[mpg123]=$(best_time sh -c "mpg123 -q -s '$STREAM' > '$OUT'")
T[ffmpeg]=$(best_time ffmpeg -nostdin -v quiet -threads 1 -i "$STREAM" -f s16le -y "$OUT")
rm -f "$OUT"

printf "%-22s %12s %18s\n" "decoder" "x real time" "speed vs mpg123"
for name in mpadecode mpg123_generic mpg123 ffmpeg; do
  awk -v n="$name" -v t="${T[$name]}" -v ref="${T[mpg123]}" -v s="$SECONDS_OF_AUDIO" \
    'BEGIN { printf "%-22s %12.1f %18.2f\n", n, s / t, ref / t }'
done
