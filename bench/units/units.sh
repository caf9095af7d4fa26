#!/usr/bin/env bash
# CPU time per frame of the unit pass: the updates alone, and the updates
# with the draw on the offscreen device, for the default fleet and 225 aircraft.
set -euo pipefail
SDL_VIDEODRIVER=offscreen "$1/bin/units_bench"
