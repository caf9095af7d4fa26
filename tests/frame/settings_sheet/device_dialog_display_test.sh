#!/usr/bin/env bash
# The settings sheet on a private X display, driven as a person would: a click
# on "Display Mode" opens the Device setup dialog, whose window must show its
# controls at once (not stay black), the first time and when opened again; and
# a request to terminate (SIGTERM) ends the program while the dialog is open.
# Arguments: the program, the build's default data set, an optional folder to
# keep the screenshots in, and "wm" to run a small window manager (twm) on the
# display too, for a check by hand.
set -u
program="$1"
dataset="$2"
shots="${3:-}"
wm="${4:-}"
export DISPLAY_SESSION="$(cd "$(dirname "$0")/.." && pwd)/display_session.sh"
. "$DISPLAY_SESSION"
private_install "$dataset"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  . "$DISPLAY_SESSION"
  unset SDL_VIDEODRIVER
  program=$1 shots=$2 wm=$3
  [ "$wm" = wm ] && start_window_manager
  "$program" /c &
  pid=$!
  alive() { kill -0 "$pid" 2>/dev/null; }
  stop() { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
  find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
  sheet=$(wait_for_window "^skyrondo settings\$" 200)
  [ -n "$sheet" ] || { stop; echo "no settings sheet"; exit 2; }
  sleep 1
  for round in 1 2; do
    # "Display Mode" sits to the right of the terrain list on the first page.
    xdotool mousemove --window "$sheet" 286 225 click 1
    dialog=$(wait_for_window "^Device setup\$" 100)
    [ -n "$dialog" ] || { stop; echo "round $round: no Device setup dialog after Display Mode"; exit 3; }
    sleep 1
    shot="$HOME/device-setup-$round.png"
    import -window "$dialog" "$shot" 2>/dev/null || { stop; echo "no picture of the dialog"; exit 2; }
    if [ -n "$shots" ]; then
      cp "$shot" "$shots/"
      import -window root "$shots/screen-$round.png" 2>/dev/null
    fi
    # A painted dialog is mostly the light face colour with darker text and
    # frames; an unpainted one is one dark colour.
    read -r mean spread < <(convert "$shot" -format "%[fx:mean] %[fx:standard_deviation]\n" info:)
    awk -v m="$mean" -v s="$spread" "BEGIN { exit !(m > 0.5 && s > 0.05) }" ||
      { stop; echo "round $round: the dialog is not painted (mean $mean, spread $spread)"; exit 3; }
    [ "$round" = 2 ] && break
    xdotool key Escape
    for _ in $(seq 1 50); do
      [ -z "$(find_window "^Device setup\$")" ] && break
      sleep 0.1
    done
    [ -z "$(find_window "^Device setup\$")" ] || { stop; echo "Esc left the dialog open"; exit 3; }
    sleep 0.5
  done
  kill -TERM "$pid"
  for _ in $(seq 1 50); do
    alive || break
    sleep 0.1
  done
  if alive; then stop; echo "SIGTERM did not end the program while the dialog was open"; exit 3; fi
  wait "$pid"
  status=$?
  [ "$status" -eq 143 ] || { echo "ended by SIGTERM with exit value $status"; exit 3; }
  exit 0
' bash "$program" "$shots" "$wm"
