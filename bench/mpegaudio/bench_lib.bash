# Shared by the decoder speed comparisons (sourced, not run on its own):
# tool checks, the synthetic test audio, best-of-three timing and the table.
SECONDS_OF_AUDIO=240

require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/install-deps.sh)"; exit 1; }
  done
  [ -x "$BUILD/bin/mpadecode" ] || { echo "missing $BUILD/bin/mpadecode (build first)"; exit 1; }
}

# Four minutes of stereo audio: sweeps, noise, plucked chords and a square
# tone, so every block type and stereo mode gets used.
make_test_audio() {  # make_test_audio FOLDER OUT.wav
  local dir=$1 out=$2
  sox -q -n -r 44100 -c 2 "$dir/part-a.wav" synth 60 sine 60-15000 pinknoise vol 0.5
  sox -q -n -r 44100 -c 2 "$dir/part-b.wav" synth 60 pluck C3 pluck E4 tremolo 5 60 vol 0.7
  sox -q -n -r 44100 -c 2 "$dir/part-c.wav" synth 60 square 220 brownnoise vol 0.4
  sox -q -n -r 44100 -c 2 "$dir/part-d.wav" synth 60 sine 440 sine 445 synth sine amod 0.3 vol 0.6
  sox -q "$dir"/part-[abcd].wav "$out"
  rm -f "$dir"/part-[abcd].wav
}

PIN=()
command -v taskset >/dev/null && PIN=(taskset -c 0)

best_time() {  # best wall time in seconds of three runs of "$@"; fails when the command does
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "${PIN[@]}" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 $best" | awk '{d=$2-$1; if ($3=="" || d<$3) print d; else print $3}')
  done
  echo "$best"
}

# cpu_ms CMD: runs the shell command pinned to one core and prints the CPU
# time it used (user + system, in ms). CPU time rather than wall time, so a
# busy machine costs the comparison little.
cpu_ms() {
  local TIMEFORMAT="%3U %3S" t
  t=$( { time "${PIN[@]}" sh -c "$1" >/dev/null 2>&1; } 2>&1 ) || { echo "failed: $1" >&2; return 1; }
  echo "$t" | awk '{ printf "%d", ($1 + $2) * 1000 }'
}

# side_by_side ROUNDS OURS REF OTHER: runs the three shell commands one after
# another, ROUNDS times, pinned to one core. Prints the least CPU time in ms
# of each and the median over the rounds of REF's time divided by OURS'.
side_by_side() {
  local rounds=$1 ours=$2 ref=$3 other=$4 i a b c rows=""
  for ((i = 0; i < rounds; i++)); do
    a=$(cpu_ms "$ours") && b=$(cpu_ms "$ref") && c=$(cpu_ms "$other") || return 1
    rows+="$a $b $c"$'\n'
  done
  local best median
  best=$(printf "%s" "$rows" | awk 'NR == 1 || $1 < a { a = $1 } NR == 1 || $2 < b { b = $2 } NR == 1 || $3 < c { c = $3 }
                                    END { printf "%.1f %.1f %.1f", a, b, c }')
  median=$(printf "%s" "$rows" | awk '{ printf "%.6f\n", $2 / ($1 > 0 ? $1 : 1) }' | sort -n |
           awk '{ r[NR] = $1 } END { printf "%.3f", NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
  echo "$best $median"
}

print_table() {  # print_table TITLE NAME... (times in the associative array T)
  local title=$1
  shift
  printf "%-22s %12s %18s\n" "$title" "x real time" "speed vs mpg123"
  for name in "$@"; do
    awk -v n="$name" -v t="${T[$name]}" -v ref="${T[mpg123]}" -v s="$SECONDS_OF_AUDIO" \
      'BEGIN { printf "%-22s %12.1f %18.2f\n", n, s / t, ref / t }'
  done
}
