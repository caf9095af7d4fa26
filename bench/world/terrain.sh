#!/usr/bin/env bash
# A scripted flight over the default terrain at 1024 x 768 on the software
# renderer: terrain CPU ms, frames per second, draw calls and triangles.
set -euo pipefail
SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 "$1/bin/terrain_bench"
