#!/usr/bin/env bash
# Runs every benchmark folder's run.sh (with the build trees ready and a Wine server
# and X server running, as ./run bench arranges) and collects the tables in out/bench.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$top/out/bench"
rc=0
found=0
for script in "$top"/bench/*/run.sh; do
  [ -x "$script" ] || continue
  found=1
  name=$(basename "$(dirname "$script")")
  echo "== $name"
  "$script" "$top" | tee "$top/out/bench/$name.txt" || rc=1
done
[ $found -eq 1 ] || { echo "no benchmarks yet"; exit 1; }
exit $rc
