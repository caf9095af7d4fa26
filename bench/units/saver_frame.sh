#!/usr/bin/env bash
# The whole saver frame at 1024 x 768 with the opening fleet on the software
# renderer of a virtual X server: frames per second and CPU per frame
# (the goal: 60 fps or more, our own CPU under 4 ms a frame).
set -euo pipefail
BUILD="$1"
INSTALL="$BUILD/bench-data/saver"
mkdir -p "$INSTALL" "$BUILD/bench-data/saver-home"
"$BUILD/bin/skydata" "$INSTALL"
export SKY_INSTALL_DIR="$(cd "$INSTALL" && pwd)"
# A fresh home: the settings are the defaults (the default aircraft list).
export HOME="$(cd "$BUILD/bench-data/saver-home" && pwd)" XDG_CONFIG_HOME="$HOME/.config"
PROGRAM="$(cd "$BUILD/bin" && pwd)/saver_frame_bench"
cd "$SKY_INSTALL_DIR"
# Once with the saver's own camera, once with the eye behind the fleet.
for view in own chase; do
  echo "camera: $view"
  LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null \
    xvfb-run -a -s "-screen 0 1024x768x24" "$PROGRAM" "${WARMUP_SECONDS:-5}" "${MEASURE_SECONDS:-20}" "$view"
done
