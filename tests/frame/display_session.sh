# Shared by the tests that drive the program on a private X display; sourced.

# private_install DATASET: a fresh home, removed when the test ends, holding a
# copy of the build's default data set; the current folder becomes that copy.
private_install() {
  [ -f "$1/TEXPK.DAT" ] || { echo "no data set in $1"; exit 2; }
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  cp -r "$1" "$home/dist"
  cd "$home/dist"
}

# start_window_manager: a small window manager (twm) on the display, placing
# new windows at once rather than by hand.
start_window_manager() {
  printf "RandomPlacement\nUsePPosition \"on\"\n" > "$HOME/twmrc"
  twm -f "$HOME/twmrc" >/dev/null 2>&1 &
  sleep 1
  kill -0 $! 2>/dev/null || { echo "no window manager could run here"; exit 4; }
}

# wait_for_window NAME TENTHS: the first visible window whose name matches
# NAME (a pattern), waited for up to TENTHS tenths of a second; empty if none.
wait_for_window() {
  local id=""
  for _ in $(seq 1 "$2"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
