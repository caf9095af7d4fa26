#!/usr/bin/env bash
# Builds the decoder fuzzer with clang (libFuzzer, AddressSanitizer, UBSan)
# and, given a time in seconds, runs it over a seed corpus cut from the
# conformance streams. Not part of the normal build.
#   bash tools/fuzz/build.sh [OUT_DIR] [SECONDS]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${1:-$ROOT/build-fuzz}"
SECONDS_TO_RUN="${2:-0}"
mkdir -p "$OUT/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$ROOT" "$ROOT"/mpegaudio/*.cpp "$ROOT/tools/mpadecode/stream_decoder.cpp" \
  "$ROOT/tools/fuzz/mpeg_frame_fuzzer.cpp" -o "$OUT/mpeg_frame_fuzzer"
echo "built $OUT/mpeg_frame_fuzzer"
DATA="$ROOT/../shared/testdata/mpeg"
if [ -d "$DATA" ] && [ -z "$(ls -A "$OUT/corpus")" ]; then
  i=0
  for f in "$DATA"/*.bit; do
    for control in 0 33 70 133 200; do
      { printf "\\x$(printf %02x $control)"; head -c 3000 "$f"; } > "$OUT/corpus/seed-$i"
      i=$((i + 1))
    done
  done
fi
if [ "$SECONDS_TO_RUN" -gt 0 ]; then
  "$OUT/mpeg_frame_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$OUT/" "$OUT/corpus"
fi
