#!/usr/bin/env bash
# Runs every benchmark: each topic folder under bench/ holds scripts that take
# the build folder as their argument. `make bench` calls this with the build folder.
set -euo pipefail
BUILD="${1:-build}"
BUILD="$(cd "$BUILD" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
status=0
for script in "$HERE"/*/*.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$(dirname "$script")")/$(basename "$script")"
  bash "$script" "$BUILD" || { echo "benchmark failed: $script"; status=1; }
done
exit $status
