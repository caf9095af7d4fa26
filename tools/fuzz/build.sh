#!/usr/bin/env bash
# Configures and builds the fuzz targets (clang, libFuzzer, AddressSanitizer,
# UBSan) in BUILD_FUZZ, then runs each for SECONDS over its seed corpus.
# `make fuzz` calls it; not part of `make test`.
#   bash tools/fuzz/build.sh BUILD_FUZZ PLAIN_BUILD SECONDS JOBS [TARGETS...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${1:-$ROOT/build-fuzz}"
PLAIN="${2:-$ROOT/build}"
SECONDS_TO_RUN="${3:-60}"
JOBS="${4:-4}"
shift $(( $# < 4 ? $# : 4 ))
if [ ! -f "$OUT/build.ninja" ]; then
  cmake -S "$ROOT" -B "$OUT" -G Ninja -DSKY_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
cmake --build "$OUT" -j "${BUILD_JOBS:-$(nproc)}" --target fuzz_targets
exec bash "$ROOT/tools/fuzz/run.sh" "$OUT" "$PLAIN" "$SECONDS_TO_RUN" "$JOBS" "$@"
