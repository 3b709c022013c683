#!/usr/bin/env bash
# Analytics batch encoding: a full queue of 1,024 typical records encoded into its 35
# batches (record JSON, gzip level 9, Base64, percent-encoding) against zlib's deflate of
# the same batch JSON alone, natively and, when the Win32 tree has the program, under Wine.
# Usage: bench/analytics/run.sh <repo root>. Prints one table.
set -euo pipefail
top=${1:?repo root}
native="$top/build/bench-native"  # release build without sanitizers
win32="${ZV_BENCH_WIN32_BUILD:-$top/build/win32}"
rounds=${ZV_BENCH_ROUNDS:-7}

if [ ! -f "$native/build.ninja" ]; then
  cmake -S "$top" -B "$native" -G Ninja -DZV_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" --target analytics_bench tracker_bench >/dev/null

rows=()
row() {  # row <build> <sdk s> <zlib s> <body bytes> <gzip bytes>
  rows+=("$(awk -v b="$1" -v s="$2" -v z="$3" -v body="$4" -v gz="$5" 'BEGIN{
    printf "| 1,024 records into 35 batches | %s | %.2f ms (%d B) | %.2f ms (%d B) | %.2fx | <= 1.3x |",
      b, s*1000, body, z*1000, gz, s/z }')")
}

read -r s z body gz < <("$native/bench/analytics/analytics_bench" "$rounds")
row native "$s" "$z" "$body" "$gz"

if [ -x "$win32/bench/analytics/analytics_bench.exe" ] && command -v wine >/dev/null; then
  . "$top/scripts/wine-env.sh"
  zv_wine_env "$win32"
  zv_wine_prefix
  if read -r s z body gz < <(wine "$win32/bench/analytics/analytics_bench.exe" "$rounds" 2>/dev/null | tr -d '\r'); then
    row wine "$s" "$z" "$body" "$gz"
  fi
fi

echo "| measurement | build | SDK encoding | zlib deflate alone | ratio | target |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"

# The caller's cost of a counting tracker report (a click with its A/B label): it only
# queues, so no state may make it wait for the network.
echo
echo "| counting report on the caller's thread | build | median | p99 | max | target |"
echo "|---|---|---|---|---|---|"
report_rows() {  # report_rows <build> < program output
  while read -r state median p99 max; do
    printf '| %s | %s | %s us | %s us | %s us | well under 1 ms, no network wait |\n' \
      "${state//_/ }" "$1" "$median" "$p99" "$max"
  done
}
"$native/bench/analytics/tracker_bench" 2000 2>/dev/null | report_rows native
if [ -x "$win32/bench/analytics/tracker_bench.exe" ] && command -v wine >/dev/null; then
  wine "$win32/bench/analytics/tracker_bench.exe" 2000 2>/dev/null | tr -d '\r' | report_rows wine
fi
