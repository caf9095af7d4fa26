#!/usr/bin/env bash
# Decoding speed of layer II beside the reference decoders, all on one core:
# a long joint-stereo stream made here from synthetic audio, decoded to raw
# PCM by each, best of three runs, as a multiple of real time and relative
# to mpg123. The fixed-point decoder gets its own row.
set -euo pipefail
BUILD="$1"
DATA="$BUILD/bench-data/mpegaudio"
mkdir -p "$DATA"
STREAM="$DATA/long.mp2"
SECONDS_OF_AUDIO=240
for tool in sox twolame mpg123 ffmpeg; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/install-deps.sh)"; exit 1; }
done
[ -x "$BUILD/bin/mpadecode" ] || { echo "missing $BUILD/bin/mpadecode (build first)"; exit 1; }

if [ ! -s "$STREAM" ]; then
  sox -q -n -r 44100 -c 2 "$DATA/a2.wav" synth 60 sine 60-15000 pinknoise vol 0.5
  sox -q -n -r 44100 -c 2 "$DATA/b2.wav" synth 60 pluck C3 pluck E4 tremolo 5 60 vol 0.7
  sox -q -n -r 44100 -c 2 "$DATA/c2.wav" synth 60 square 220 brownnoise vol 0.4
  sox -q -n -r 44100 -c 2 "$DATA/d2.wav" synth 60 sine 440 sine 445 synth sine amod 0.3 vol 0.6
  sox -q "$DATA/a2.wav" "$DATA/b2.wav" "$DATA/c2.wav" "$DATA/d2.wav" "$DATA/all2.wav"
  twolame --quiet -m j -b 256 "$DATA/all2.wav" "$STREAM"
  rm -f "$DATA"/[abcd]2.wav "$DATA/all2.wav"
fi

PIN=()
command -v taskset >/dev/null && PIN=(taskset -c 0)
OUT="$DATA/out2.raw"

best_time() {  # best wall time in seconds of three runs of "$@"; fails when the command does
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "${PIN[@]}" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 $best" | awk '{d=$2-$1; if ($3=="" || d<$3) print d; else print $3}')
  done
  echo "$best"
}

declare -A T
T[mpadecode]=$(best_time "$BUILD/bin/mpadecode" "$STREAM" "$OUT")
T[mpadecode_fixed]=$(best_time "$BUILD/bin/mpadecode" "$STREAM" "$OUT" --variant 1,0)
T[mpg123]=$(best_time sh -c "mpg123 -q -s '$STREAM' > '$OUT'")
T[ffmpeg_mp2float]=$(best_time ffmpeg -nostdin -v quiet -threads 1 -c:a mp2float -i "$STREAM" -f s16le -y "$OUT")
rm -f "$OUT"

printf "%-22s %12s %18s\n" "layer II decoder" "x real time" "speed vs mpg123"
for name in mpadecode mpadecode_fixed mpg123 ffmpeg_mp2float; do
  awk -v n="$name" -v t="${T[$name]}" -v ref="${T[mpg123]}" -v s="$SECONDS_OF_AUDIO" \
    'BEGIN { printf "%-22s %12.1f %18.2f\n", n, s / t, ref / t }'
done
