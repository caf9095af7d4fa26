#!/usr/bin/env bash
# Terrain queries: height on plain and road cells, picking through the near window.
set -euo pipefail
SDL_VIDEODRIVER=offscreen "$1/bin/world_bench"
