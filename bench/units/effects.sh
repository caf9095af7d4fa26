#!/usr/bin/env bash
# CPU time per frame of the projectiles (2000 in flight) and the 60 smoke
# trails, updated alone and updated and drawn on the offscreen device.
set -euo pipefail
SDL_VIDEODRIVER=offscreen "$1/bin/effects_bench"
