#!/usr/bin/env bash
# Runs the built fuzz targets for SECONDS each, JOBS at a time, and prints per
# target: seconds run, executions, coverage (edges), features and findings.
#   bash tools/fuzz/run.sh BUILD_FUZZ PLAIN_BUILD SECONDS JOBS [TARGETS...]
# Each target's corpus lives in BUILD_FUZZ/fuzz/corpus/NAME and grows from run
# to run; it is seeded from NAME.seeds: globs under "dist/" (the plain build's
# generated data set) and "src/" (the source tree). Findings (crash-, leak-,
# timeout-, oom- and slow-unit- files) go to BUILD_FUZZ/fuzz/findings/NAME/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$(cd "${1:-$ROOT/build-fuzz}" && pwd)"
PLAIN="${2:-$ROOT/build}"
SECONDS_TO_RUN="${3:-60}"
JOBS="${4:-4}"
shift $(( $# < 4 ? $# : 4 ))
DIR="$OUT/fuzz"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$DIR"/*_fuzzer; do
    [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $DIR (configure with -DSKY_FUZZ=ON)"; exit 1; }

seed() {  # seed NAME: fills an empty corpus from the target's seed globs
  local name=$1 corpus="$DIR/corpus/$1"
  mkdir -p "$corpus"
  [ -z "$(ls -A "$corpus")" ] || return 0
  local pattern base i=0
  while read -r pattern; do
    [ -n "$pattern" ] || continue
    case "$pattern" in
      dist/*) base="$PLAIN/dist/${pattern#dist/}" ;;
      src/*) base="$ROOT/${pattern#src/}" ;;
      *) echo "$name: seed glob must start with dist/ or src/: $pattern" >&2; continue ;;
    esac
    for f in $base; do
      [ -f "$f" ] || continue
      cp "$f" "$corpus/seed-$i-$(basename "$f")"
      i=$((i + 1))
    done
  done < "$DIR/$name.seeds"
  # An empty corpus still starts from one empty input.
  [ "$i" -gt 0 ] || : > "$corpus/seed-empty"
}

run_one() {  # run_one NAME: runs until SECONDS are used; logs in DIR/logs/NAME.*
  local name=$1
  local findings="$DIR/findings/$name"
  mkdir -p "$findings" "$DIR/logs"
  local options
  options=$(cat "$DIR/$name.options" 2>/dev/null || true)
  local start now left execs=0 cov=0 ft=0 runs=0
  start=$(date +%s)
  : > "$DIR/logs/$name.log"
  # A finding ends a libFuzzer run; the next run goes on with the grown corpus
  # until the time is used (at most 50 findings a target).
  while :; do
    now=$(date +%s)
    left=$((SECONDS_TO_RUN - (now - start)))
    [ "$left" -gt 0 ] && [ "$runs" -lt 50 ] || break
    runs=$((runs + 1))
    # shellcheck disable=SC2086
    ( cd "$findings" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$DIR/$name" -max_total_time="$left" -timeout=25 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$findings/" $options \
        "$DIR/corpus/$name" ) > "$DIR/logs/$name.run" 2>&1 || true
    cat "$DIR/logs/$name.run" >> "$DIR/logs/$name.log"
    local e c f
    e=$(grep -oE '^#[0-9]+' "$DIR/logs/$name.run" | tail -1 | tr -d '#')
    c=$(grep -oE 'cov: [0-9]+' "$DIR/logs/$name.run" | tail -1 | awk '{print $2}')
    f=$(grep -oE 'ft: [0-9]+' "$DIR/logs/$name.run" | tail -1 | awk '{print $2}')
    execs=$((execs + ${e:-0}))
    [ "${c:-0}" -gt "$cov" ] && cov=$c
    [ "${f:-0}" -gt "$ft" ] && ft=$f
    # A run that ended for no finding (time used, or a broken target) ends it.
    grep -qE 'ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|ERROR: LeakSanitizer|SUMMARY: ' \
      "$DIR/logs/$name.run" || break
  done
  rm -f "$DIR/logs/$name.run"
  echo "$(( $(date +%s) - start )) $execs $cov $ft" > "$DIR/logs/$name.stats"
}

for name in "${targets[@]}"; do
  [ -x "$DIR/$name" ] || { echo "no such fuzz target: $name" >&2; exit 1; }
  seed "$name"
done
export -f run_one
export DIR SECONDS_TO_RUN
printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {}

printf '%-24s %8s %12s %8s %8s %9s\n' target seconds executions cov ft findings
total=0
for name in "${targets[@]}"; do
  read -r secs execs cov ft < "$DIR/logs/$name.stats"
  found=$(find "$DIR/findings/$name" -maxdepth 1 -type f \
            \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
  total=$((total + found))
  printf '%-24s %8s %12s %8s %8s %9s\n' "$name" "$secs" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found"
done
echo "findings in total: $total (inputs in $DIR/findings/<target>/, logs in $DIR/logs/)"
