#!/usr/bin/env bash
# Assembles BUILD/dist/skyrondo from the program and the default data set and
# packs it into the installer BUILD/dist/test.exe.
#   make_dist.sh BUILD README SETUP
set -euo pipefail
BUILD=$1
README=$2
SETUP=$3
DIST="$BUILD/dist"
PRODUCT="$DIST/skyrondo"

rm -rf "$PRODUCT"
mkdir -p "$PRODUCT"

# The data set: written by the generator into BUILD/install.
if [ -x "$BUILD/bin/skydata" ]; then
  mkdir -p "$BUILD/install"
  "$BUILD/bin/skydata" "$BUILD/install"
fi
if [ -d "$BUILD/install" ] && [ -n "$(ls -A "$BUILD/install")" ]; then
  cp -R "$BUILD/install/." "$PRODUCT/"
else
  echo "make_dist: no data set in $BUILD/install yet; the installer carries none"
fi
# Files the saver writes at run time are not part of the product.
rm -f "$PRODUCT/skyrondo.ini" "$PRODUCT/atrium.ini"

if [ -x "$BUILD/bin/skyrondo" ]; then
  cp "$BUILD/bin/skyrondo" "$PRODUCT/skyrondo"
else
  echo "make_dist: $BUILD/bin/skyrondo is not built yet; the installer carries no program"
fi
if [ ! -e "$PRODUCT/readme.htm" ]; then
  cp "$README" "$PRODUCT/readme.htm"
fi

"$SETUP" pack "$DIST" >/dev/null
