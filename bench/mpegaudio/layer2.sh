#!/usr/bin/env bash
# Decoding speed of layer II beside the reference decoders, all on one core:
# a long joint-stereo stream made here from synthetic audio, decoded to raw
# PCM by each, best of three runs, as a multiple of real time and relative
# to mpg123. The fixed-point decoder gets its own row.
set -euo pipefail
BUILD="$1"
source "$(dirname "$0")/bench_lib.bash"
DATA="$BUILD/bench-data/mpegaudio"
mkdir -p "$DATA"
STREAM="$DATA/long.mp2"
OUT="$DATA/out2.raw"
require_tools sox twolame mpg123 ffmpeg

if [ ! -s "$STREAM" ]; then
  make_test_audio "$DATA" "$DATA/all2.wav"
  twolame --quiet -m j -b 256 "$DATA/all2.wav" "$STREAM"
  rm -f "$DATA/all2.wav"
fi

declare -A T
T[mpadecode]=$(best_time "$BUILD/bin/mpadecode" "$STREAM" "$OUT")
T[mpadecode_fixed]=$(best_time "$BUILD/bin/mpadecode" "$STREAM" "$OUT" --variant 1,0)
T[mpg123]=$(best_time sh -c "mpg123 -q -s '$STREAM' > '$OUT'")
T[ffmpeg_mp2float]=$(best_time ffmpeg -nostdin -v quiet -threads 1 -c:a mp2float -i "$STREAM" -f s16le -y "$OUT")
rm -f "$OUT"
print_table "layer II decoder" mpadecode mpadecode_fixed mpg123 ffmpeg_mp2float
