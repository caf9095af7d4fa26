#!/usr/bin/env bash
# With no display and no video driver asked for, the run and preview switches
# say so and end with a non-zero exit value instead of drawing where nobody sees;
# so do the switches that show a dialog (settings, uninstall, password change),
# which could change nothing.
set -u
program="$1"
status=0
for mode in "/s" "/p 1234" "/c" "" "/u" "/a 0"; do
  # shellcheck disable=SC2086
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$program" $mode 2>&1)
  rc=$?
  if [ "$rc" -eq 124 ]; then echo "$mode: still running after 10 s"; status=1; continue; fi
  if [ "$rc" -eq 0 ]; then echo "$mode: exit value 0 without a display"; status=1; fi
  case "$out" in
    *"no display to draw on"*) ;;
    *) echo "$mode: no clear message, said: $out"; status=1 ;;
  esac
done
exit "$status"
