#!/usr/bin/env bash
# The cloud pass per frame (CPU time) at the default cloud count, with and
# without the device's draw calls, next to one frame of the empty frame road.
set -euo pipefail
SDL_VIDEODRIVER=offscreen "$1/bin/cloud_bench"
SDL_VIDEODRIVER=offscreen "$1/bin/frame_road_bench"
