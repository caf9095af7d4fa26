#!/usr/bin/env bash
# Assembles BUILD/installer/skyrondo from the program and the default data set
# and packs it into the complete installer BUILD/installer/test.exe.
#   make_dist.sh BUILD SETUP README
# The data set is what the generator wrote into the build's install folder
# (BUILD/dist, else BUILD/install). Does nothing when the installer is newer
# than everything it is made from.
set -euo pipefail
BUILD=$1
SETUP=$2
README=$3
OUT="$BUILD/installer"
PRODUCT="$OUT/skyrondo"
INSTALLER="$OUT/test.exe"
PROGRAM="$BUILD/bin/skyrondo"

DATA=""
for candidate in "$BUILD/dist" "$BUILD/install"; do
  if [ -d "$candidate" ] && [ -n "$(ls -A "$candidate")" ]; then
    DATA=$candidate
    break
  fi
done

# Which data folder the last installer was made from.
SOURCE_NOTE="$OUT/.data-source"
newer_than_installer() {
  [ ! -f "$INSTALLER" ] && return 0
  [ "$(cat "$SOURCE_NOTE" 2>/dev/null)" != "$DATA" ] && return 0
  for input in "$SETUP" "$README" "$0"; do
    [ "$input" -nt "$INSTALLER" ] && return 0
  done
  [ -e "$PROGRAM" ] && [ "$PROGRAM" -nt "$INSTALLER" ] && return 0
  [ -n "$DATA" ] && [ -n "$(find "$DATA" -newer "$INSTALLER" -print -quit)" ] && return 0
  [ -e "$PRODUCT/skyrondo" ] && [ ! -e "$PROGRAM" ] && return 0
  return 1
}
newer_than_installer || exit 0

rm -rf "$PRODUCT"
mkdir -p "$PRODUCT"
if [ -n "$DATA" ]; then
  # Hard links where possible: the data set can be large.
  cp -al "$DATA/." "$PRODUCT/" 2>/dev/null || cp -R "$DATA/." "$PRODUCT/"
else
  echo "make_dist: no data set in $BUILD/dist or $BUILD/install yet; the installer carries none"
fi
# Files the saver writes while it runs there are not part of the product.
rm -f "$PRODUCT/skyrondo.ini" "$PRODUCT/atrium.ini"

rm -f "$PRODUCT/skyrondo"
if [ -x "$PROGRAM" ]; then
  cp "$PROGRAM" "$PRODUCT/skyrondo"
else
  echo "make_dist: $PROGRAM is not built yet; the installer carries no program"
fi
if [ ! -e "$PRODUCT/readme.htm" ]; then
  cp "$README" "$PRODUCT/readme.htm"
fi

rm -f "$INSTALLER"
"$SETUP" pack "$OUT" >/dev/null
printf '%s' "$DATA" > "$SOURCE_NOTE"
