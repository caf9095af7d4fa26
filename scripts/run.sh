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
PROGRAM="$(cd "$BUILD/bin" && pwd)/skyrondo"
# Without an installdir value in the registry store the saver takes the folder it
# starts in as its install folder.
cd "$SKY_INSTALL_DIR"
exec "$PROGRAM" /s
