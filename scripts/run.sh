#!/usr/bin/env bash
# Generates the default data set into the install folder under the build
# folder and starts the saver there with the run switch.
set -euo pipefail
BUILD=${1:-build}
INSTALL="$BUILD/dist"
mkdir -p "$INSTALL"
if [ -x "$BUILD/bin/skydata" ]; then
  "$BUILD/bin/skydata" "$INSTALL"
fi
export SKY_INSTALL_DIR="$(cd "$INSTALL" && pwd)"
exec "$BUILD/bin/skyrondo" /s
