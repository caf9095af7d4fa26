#!/usr/bin/env bash
# The saver on a private X display, driven as a person would: F4 opens the
# tactical map, a right click on it shows the map's popup menu, Esc closes the
# menu (and only the menu), and then one Esc ends the saver, as anywhere else.
# Arguments: the program, the build's default data set, and "wm" to run a
# small window manager (twm, with its fonts) on the display too, for a check
# by hand.
set -u
program="$1"
dataset="$2"
wm="${3:-}"
export DISPLAY_SESSION="$(cd "$(dirname "$0")/.." && pwd)/display_session.sh"
. "$DISPLAY_SESSION"
# The map needs a world: a copy of the default data set, with the saver
# started in it.
private_install "$dataset"
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  . "$DISPLAY_SESSION"
  unset SDL_VIDEODRIVER
  [ "$2" = wm ] && start_window_manager
  "$1" /s &
  pid=$!
  alive() { kill -0 "$pid" 2>/dev/null; }
  stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
  # The menu is the one new viewable window besides the saver.
  windows() { xdotool search --onlyvisible --name "" 2>/dev/null | sort; }
  saver=$(wait_for_window "^skyrondo\$" 100)
  sleep 2
  alive || { wait "$pid"; echo "the saver ended before any input (exit $?)"; exit 2; }
  xdotool mousemove --window "$saver" 400 300
  xdotool keydown F4
  sleep 2
  xdotool keyup F4
  sleep 0.5
  before=$(windows)
  # A right press held a moment, as a hand makes it: the menu opens while the
  # button is still down. The frame sits 800 x 480 in the middle of the screen
  # and the open map covers its top-right corner.
  xdotool mousemove 700 150 mousedown 3
  sleep 0.3
  xdotool mouseup 3
  menu=""
  for _ in $(seq 1 50); do
    menu=$(comm -13 <(echo "$before") <(windows))
    [ -n "$menu" ] && break
    sleep 0.1
  done
  [ -n "$menu" ] || { stop; echo "no popup menu on the map"; exit 3; }
  sleep 0.5
  xdotool key Escape
  for _ in $(seq 1 30); do
    [ -z "$(comm -13 <(echo "$before") <(windows))" ] && break
    sleep 0.1
  done
  [ -z "$(comm -13 <(echo "$before") <(windows))" ] || { stop; echo "Esc left the menu open"; exit 3; }
  sleep 1
  alive || { wait "$pid"; echo "the Esc that closed the menu ended the saver too"; exit 3; }
  xdotool key Escape
  for _ in $(seq 1 50); do
    alive || break
    sleep 0.1
  done
  if alive; then stop; echo "one Esc after the menu did not end the saver"; exit 3; fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || echo "exit value $status"
  exit "$status"
' bash "$program" "$wm"
