#!/usr/bin/env bash
# Runs the saver on a virtual X display: it must keep running until a key is
# pressed (Esc; the default settings ignore other keys), then end with exit
# value 0.
set -u
program="$1"
exec xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  unset SDL_VIDEODRIVER
  "$1" /s &
  pid=$!
  for _ in $(seq 1 100); do
    xdotool search --name "^skyrondo$" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; echo "the saver ended before any input (exit $?)"; exit 2
  fi
  xdotool key Escape
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"; echo "the saver did not close on a key"; exit 3
  fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || echo "exit value $status"
  exit "$status"
' bash "$program"
