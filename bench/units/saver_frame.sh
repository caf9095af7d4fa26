#!/usr/bin/env bash
# The whole saver frame at 1024 x 768 on the software renderer of a virtual X
# server: frames per second and CPU per frame (the goal: 60 fps or more, our
# own CPU under 4 ms a frame), side by side for two scenes:
#   fleet - the opening fleet alone (no group file in the install folder)
#   fight - the opening fleet with the groups of a group file: the data set's
#           own maps/spgroups.nck, or the file GROUP_FILE names
# each seen once with the saver's own camera and once from behind the fleet.
# SCENES and VIEWS choose fewer runs (e.g. SCENES=fight VIEWS=own).
set -euo pipefail
BUILD="$1"
PROGRAM="$(cd "$BUILD/bin" && pwd)/saver_frame_bench"
rm -rf "$BUILD/bench-data/saver-home"
mkdir -p "$BUILD/bench-data/saver-home"
# A fresh home: the settings are the defaults (the default aircraft list).
HOME="$(cd "$BUILD/bench-data/saver-home" && pwd)"
export HOME XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
for scene in ${SCENES:-fleet fight}; do
  INSTALL="$BUILD/bench-data/saver-$scene"
  rm -rf "$INSTALL"
  mkdir -p "$INSTALL"
  "$BUILD/bin/skydata" "$INSTALL"
  GROUPS_AT="$INSTALL/maps/spgroups.nck"
  case "$scene" in
    fleet) rm -f "$GROUPS_AT" ;;
    fight)
      if [ -n "${GROUP_FILE:-}" ]; then
        mkdir -p "$INSTALL/maps"
        cp "$GROUP_FILE" "$GROUPS_AT"
      fi
      if [ ! -f "$GROUPS_AT" ]; then
        echo "scene: fight - pending: the data set has no group file and GROUP_FILE is not set"
        continue
      fi ;;
    *) echo "unknown scene $scene" >&2; exit 1 ;;
  esac
  export SKY_INSTALL_DIR="$(cd "$INSTALL" && pwd)"
  for view in ${VIEWS:-own chase}; do
    echo "scene: $scene, camera: $view"
    (cd "$SKY_INSTALL_DIR" && LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null \
      xvfb-run -a -s "-screen 0 1024x768x24" "$PROGRAM" "${WARMUP_SECONDS:-5}" "${MEASURE_SECONDS:-20}" "$view")
  done
done
