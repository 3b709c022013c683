#!/usr/bin/env bash
# Runs the fuzz targets of the clang tree.
#   fuzz/run.sh run [seconds [target...]]  every target (or the ones named) for that
#                                          long (default 60 s), at most FUZZ_PARALLEL (4)
#                                          at once, then a table
#   fuzz/run.sh merge                      minimises each working corpus into the
#                                          committed one (fuzz/corpus/<target>)
# Each target fuzzes a working corpus in build/fuzz/corpus/<target>, seeded from the
# committed one; findings go to build/fuzz/findings/<target>/ (crash-*, timeout-*,
# oom-*, leak-*), the log to build/fuzz/logs/<target>.log.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tree=$top/build/fuzz
parallel=${FUZZ_PARALLEL:-4}

targets() {
  sed -n 's/^zv_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$top/fuzz/CMakeLists.txt"
}

# The SDK writes a line to standard error for every record it refuses, which is most of
# what that target tries; closing the target's standard error keeps the log to
# libFuzzer's own lines and the sanitizers' reports (both still get through).
quiet_targets=" sdk_record "

run_one() {  # target seconds
  local t=$1 seconds=$2
  local work=$tree/corpus/$t findings=$tree/findings/$t quiet=()
  mkdir -p "$work" "$findings" "$tree/logs"
  [[ "$quiet_targets" == *" $t "* ]] && quiet=(-close_fd_mask=2)
  # The corpus holds the found inputs too: each is fuzzed on, not only replayed.
  "$tree/fuzz/fuzz_$t" "$work" "$top/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${quiet[@]}" >"$tree/logs/$t.log" 2>&1 || true
}

summary() {  # target -> "executions cov/ft findings"
  local t=$1 log=$tree/logs/$t.log
  local execs cov ft found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -ao 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  ft=$(grep -ao 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  found=$(find "$tree/findings/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' -o -name 'slow-unit-*' \) -newer "$tree/logs/.started" | wc -l)
  printf '%s %s %s/%s %s\n' "$t" "${execs:-0}" "${cov:-?}" "${ft:-?}" "$found"
}

cmd_run() {
  local seconds=${1:-60}
  shift || true
  local chosen
  if [ $# -gt 0 ]; then
    local t
    for t in "$@"; do
      targets | grep -qx "$t" || { echo "no fuzz target $t" >&2; return 2; }
    done
    chosen=$(printf '%s\n' "$@")
  else
    chosen=$(targets)
  fi
  mkdir -p "$tree/logs"
  touch "$tree/logs/.started"
  export -f run_one
  export tree top quiet_targets
  printf '%s\n' "$chosen" | xargs -P "$parallel" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
  local rc=0
  printf '%-18s %14s %14s %8s\n' target executions "cov/ft" crashes
  while read -r t execs covft found; do
    printf '%-18s %14s %14s %8s\n' "$t" "$execs" "$covft" "$found"
    [ "$found" -eq 0 ] || rc=1
  done < <(printf '%s\n' "$chosen" | while read -r t; do summary "$t"; done)
  [ $rc -eq 0 ] || echo "findings: build/fuzz/findings/<target>/, logs: build/fuzz/logs/" >&2
  return $rc
}

cmd_merge() {
  local t
  mkdir -p "$tree/logs"
  for t in $(targets); do
    local work=$tree/corpus/$t keep=$top/fuzz/corpus/$t merged=$tree/merged/$t
    rm -rf "$merged"; mkdir -p "$merged" "$work"
    # Seeds and findings stay as they are: they start the merged set, and only inputs
    # that add coverage to them join it, named by their hash.
    find "$keep" -maxdepth 1 -type f \( -name 'seed-*' -o -name 'crash-*' -o -name 'oom-*' -o -name 'timeout-*' \) \
      -exec cp {} "$merged/" \;
    "$tree/fuzz/fuzz_$t" -merge=1 -timeout=10 -rss_limit_mb=2048 "$merged" "$keep" "$work" \
      >"$tree/logs/$t.merge.log" 2>&1
    find "$keep" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
    find "$merged" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -exec cp {} "$keep/" \;
    printf '%-18s %5d files %6s\n' "$t" "$(find "$keep" -type f | wc -l)" "$(du -sh --apparent-size "$keep" | cut -f1)"
  done
}

case "${1:-run}" in
  run) shift || true; cmd_run "$@" ;;
  merge) cmd_merge ;;
  *) echo "usage: fuzz/run.sh run [seconds [target...]] | merge" >&2; exit 2 ;;
esac
