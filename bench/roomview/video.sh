#!/usr/bin/env bash
# The house screen's video reader: the cost of one screen update's frame on
# a whole file and on one cut in half, and what opening a file with a long
# sound track costs its caller.
set -euo pipefail
"$1/bin/video_bench"
