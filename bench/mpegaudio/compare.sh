#!/usr/bin/env bash
# Decoding speed of the layer III decoder beside the reference decoders, all
# on one core: the same long joint-stereo stream (made here from a few
# minutes of varied synthetic audio) decoded to raw PCM by each, best of
# three runs, as a multiple of real time and relative to mpg123.
set -euo pipefail
BUILD="$1"
source "$(dirname "$0")/bench_lib.bash"
DATA="$BUILD/bench-data/mpegaudio"
mkdir -p "$DATA"
STREAM="$DATA/long.mp3"
OUT="$DATA/out.raw"
require_tools sox lame mpg123 ffmpeg

if [ ! -s "$STREAM" ]; then
  make_test_audio "$DATA" "$DATA/all.wav"
  lame --quiet -t -m j -b 192 "$DATA/all.wav" "$STREAM"
  rm -f "$DATA/all.wav"
fi

declare -A T
T[mpadecode]=$(best_time "$BUILD/bin/mpadecode" "$STREAM" "$OUT")
T[mpg123_generic]=$(best_time sh -c "mpg123 -q --cpu generic -s '$STREAM' > '$OUT'")
T[mpg123]=$(best_time sh -c "mpg123 -q -s '$STREAM' > '$OUT'")
T[ffmpeg]=$(best_time ffmpeg -nostdin -v quiet -threads 1 -i "$STREAM" -f s16le -y "$OUT")
rm -f "$OUT"
print_table "decoder" mpadecode mpg123_generic mpg123 ffmpeg
