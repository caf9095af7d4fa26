#!/usr/bin/env bash
# The program icons of one page of the icon board (25 linked programs): the
# first page a run shows, and the same page shown again.
set -euo pipefail
SDL_VIDEODRIVER=offscreen "$1/bin/icon_lookup_bench"
