#!/usr/bin/env bash
# Decoding speed beside the reference decoders, all on one core: four
# streams made here from the same four minutes of synthetic audio (layer III
# at 128 kbit/s joint stereo, 320 kbit/s stereo and 64 kbit/s MPEG-2 mono,
# layer II at 192 kbit/s), each decoded to raw PCM by every decoder in turn,
# round after round. Times are CPU times, the least of the rounds; the speed
# against mpg123 is the median of each round's ratio, which holds up on a
# busy machine where single times do not.
set -euo pipefail
BUILD="$1"
source "$(dirname "$0")/bench_lib.bash"
DATA="$BUILD/bench-data/mpegaudio"
mkdir -p "$DATA"
OUT="$DATA/out.raw"
require_tools sox lame twolame mpg123 ffmpeg

if [ ! -s "$DATA/l3-128-joint.mp3" ] || [ ! -s "$DATA/l2-192.mp2" ]; then
  make_test_audio "$DATA" "$DATA/all.wav"
  lame --quiet -m j -b 128 "$DATA/all.wav" "$DATA/l3-128-joint.mp3"
  lame --quiet -m s -b 320 "$DATA/all.wav" "$DATA/l3-320-stereo.mp3"
  sox -q "$DATA/all.wav" -r 24000 -c 1 "$DATA/mono24.wav"
  lame --quiet -m m -b 64 "$DATA/mono24.wav" "$DATA/l3-64-mpeg2-mono.mp3"
  twolame --quiet -b 192 "$DATA/all.wav" "$DATA/l2-192.mp2"
  rm -f "$DATA/all.wav" "$DATA/mono24.wav"
fi

ROUNDS=${ROUNDS:-9}
printf "%-22s %12s %12s %12s %14s\n" "stream (CPU ms)" "mpadecode" "mpg123" "generic" "mpg123 / ours"
for stream in l3-128-joint.mp3 l3-320-stereo.mp3 l3-64-mpeg2-mono.mp3 l2-192.mp2; do
  in="$DATA/$stream"
  side_by_side "$ROUNDS" \
    "$BUILD/bin/mpadecode '$in' '$OUT'" \
    "mpg123 -q -s '$in' > '$OUT'" \
    "mpg123 --cpu generic -q -s '$in' > '$OUT'" |
    awk -v s="$stream" '{ printf "%-22s %10.1f ms %9.1f ms %9.1f ms %13.2fx\n", s, $1, $2, $3, $4 }'
done
rm -f "$OUT"
declare -A T
echo "(ffmpeg, one thread, for scale:)"
T[ffmpeg]=$(best_time ffmpeg -nostdin -v quiet -threads 1 -i "$DATA/l3-128-joint.mp3" -f s16le -y "$OUT")
T[mpadecode]=$(best_time "$BUILD/bin/mpadecode" "$DATA/l3-128-joint.mp3" "$OUT")
T[mpg123]=$(best_time sh -c "mpg123 -q -s '$DATA/l3-128-joint.mp3' > '$OUT'")
rm -f "$OUT"
print_table "l3-128-joint" mpadecode mpg123 ffmpeg
