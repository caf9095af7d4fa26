#!/usr/bin/env bash
# The saver with a password on a private X display: Esc shows the password
# dialog through the GTK view, a wrong password keeps the saver running, the
# right one closes it, and the program must then end with exit value 0 (the
# dialog's font machinery once made it abort at exit).
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
mkdir -p "$XDG_CONFIG_HOME/skyrondo"
# The registry store with the password "sky" (its yescrypt hash) and asking on.
hash=$(perl -e 'print crypt("sky", q($y$j9T$) . "F5Jx5fExrKuPp53xLKQ..1")')
case "$hash" in '$y$'*) ;; *) echo "no yescrypt in this C library"; exit 4 ;; esac
cat > "$XDG_CONFIG_HOME/skyrondo/registry" <<STORE
skyrondo-registry 1
K HKCU
K HKCU\\Control%20Panel
K HKCU\\Control%20Panel\\Desktop
V 4 :ScreenSaveUsePassword :%01%00%00%00
V 1 :ScreenSavePasswordHash :$hash%00
K HKLM
END 4 2
STORE
cd "$home"
# Not exec: the trap removes the home when the display session ends.
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  unset SDL_VIDEODRIVER
  "$1" /s &
  pid=$!
  alive() { kill -0 "$pid" 2>/dev/null; }
  wait_for() {  # wait_for TITLE: up to 10 s for a window of that name
    for _ in $(seq 1 100); do
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    return 1
  }
  wait_for skyrondo || { echo "no saver window"; kill "$pid"; exit 2; }
  sleep 1
  alive || { wait "$pid"; echo "the saver ended before any input (exit $?)"; exit 2; }
  xdotool key Escape
  wait_for "Screen Saver" || { echo "no password dialog"; kill "$pid"; exit 3; }
  sleep 0.5
  xdotool type --delay 30 wrong
  xdotool key Return
  sleep 2
  alive || { wait "$pid"; echo "a wrong password closed the saver (exit $?)"; exit 3; }
  # The dialog is gone; the next key asks again.
  xdotool key Escape
  wait_for "Screen Saver" || { echo "no password dialog the second time"; kill "$pid"; exit 3; }
  sleep 0.5
  xdotool type --delay 30 sky
  xdotool key Return
  for _ in $(seq 1 100); do
    alive || break
    sleep 0.1
  done
  if alive; then kill "$pid"; echo "the right password did not close the saver"; exit 3; fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || echo "exit value $status after the dialog"
  exit "$status"
' bash "$program"
