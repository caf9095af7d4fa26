#!/usr/bin/env bash
# One frame of the frame road on an empty world (CPU time per frame).
set -euo pipefail
SDL_VIDEODRIVER=offscreen "$1/bin/frame_road_bench"
