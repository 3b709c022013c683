#!/usr/bin/env bash
# The fault campaign: every row (faults/rows.sh) in turn, each in a process of its own
# with its own screen and development server, then the table of what each showed.
#   faults/campaign.sh [row...]      (all rows without arguments)
# Each row's screenshots and logs stay in build/win32/faults/<row>/; the table is also
# written to build/win32/faults/table.md. Exit status 1 when a row lost something, met
# another outcome than its fault should lead to, or could not run.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
win32=${ZV_WIN32_BUILD:-$top/build/win32}
out=$win32/faults

all_rows=(baseline drop_10 drop_50 drop_90 stall size_query_500 not_found ignored_range drop_50_ranged
  ignored_range_ranged wrong_digest short_body
  no_length redirect_loop slow_link collector_down collector_500 unsigned tampered other_signer package_crash
  package_silent close_download close_install)
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=("${all_rows[@]}")

mkdir -p "$out"
rc=0
table=$out/table.md
{
  echo '| scenario | what the user saw | result | files on disk | registry InstallPath | records at the collector | nothing lost |'
  echo '|---|---|---|---|---|---|---|'
} >"$table.tmp"
for row in "${rows[@]}"; do
  printf '[faults] %s\n' "$row" >&2
  rm -f "$out/$row/row.tsv"
  started=$SECONDS
  bash "$here/row.sh" "$row" >"$out/$row.log" 2>&1
  status=$?
  if [ -f "$out/$row/row.tsv" ]; then
    IFS=$'\t' read -r name saw result files reg records verdict <"$out/$row/row.tsv"
    [ "$status" = 0 ] || rc=1
  else
    rc=1
    name=$row saw="—" result="the row could not run (status $status): $(grep -F 'FAILED' "$out/$row.log" | tail -n 1)"
    files="—" reg="—" records="—" verdict="not checked"
  fi
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$saw" "$result" "$files" "$reg" "$records" \
    "$verdict" | tee -a "$table.tmp"
  printf '[faults] %s took %d s\n' "$row" $((SECONDS - started)) >&2
done
mv "$table.tmp" "$table"

# Every row ends what it started; anything of the campaign's prefix, screens or servers
# still running is a fault of the campaign or of the product.
prefix=${ZV_FAULTS_WINEPREFIX:-$win32/wineprefix-faults}
left=""
for p in $(pgrep -f 'wine|Xvfb|zelvan-devserver' 2>/dev/null); do
  if tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$prefix"; then
    left+=" $p:$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | cut -c1-60)"
  fi
done
if [ -n "$left" ]; then
  echo "[faults] still running after the campaign:$left" >&2
  rc=1
fi
echo "[faults] table in $table; logs and screenshots in $out/<row>/" >&2
exit $rc
