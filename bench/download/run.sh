#!/usr/bin/env bash
# Download benchmarks, side by side in one run against the development server on
# loopback, with every file written to disk under out/bench/download:
#   - the single-connection downloader against a plain libcurl transfer (native, Wine);
#   - two ranged connections against one, with each connection limited to 20 MB/s;
#   - FileMd5 against md5sum;
#   - the native downloaders' peak resident memory as the file grows.
# Usage: bench/download/run.sh <repo root>. Prints one table.
set -euo pipefail
top=${1:?repo root}
out="$top/out/bench/download"
native="$top/build/bench-native"           # release build without sanitizers
win32="${ZV_BENCH_WIN32_BUILD:-$top/build/win32}"
rounds=${ZV_BENCH_ROUNDS:-3}
mkdir -p "$out"

log() { printf '[bench/download] %s\n' "$*" >&2; }

if [ ! -f "$native/build.ninja" ]; then
  cmake -S "$top" -B "$native" -G Ninja -DZV_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" --target download_bench zelvan-devserver >/dev/null
bench_native="$native/bench/download/download_bench"
bench_win="$win32/bench/download/download_bench.exe"
have_wine=0
if [ -x "$bench_win" ] && command -v wine >/dev/null; then
  have_wine=1
  . "$top/scripts/wine-env.sh"
  zv_wine_env "$win32"
  zv_wine_prefix
fi

for mib in 16 64 128 512; do
  f="$out/pkg$mib.bin"
  [ "$(stat -c %s "$f" 2>/dev/null || echo 0)" = $((mib * 1048576)) ] ||
    head -c $((mib * 1048576)) /dev/urandom >"$f"
done

"$native/tools/devserver/zelvan-devserver" \
  --package "$out/pkg16.bin" --package "$out/pkg64.bin" \
  --package "$out/pkg128.bin" --package "$out/pkg512.bin" >"$out/devserver.txt" 2>"$out/devserver.err" &
server_pid=$!
# The packages (720 MiB) are made afresh by every run rather than left on the disk.
trap 'kill $server_pid 2>/dev/null; wait $server_pid 2>/dev/null; rm -f "$out"/dl-* "$out"/pkg*.bin' EXIT
for _ in $(seq 1 100); do [ -s "$out/devserver.txt" ] && break; sleep 0.05; done
base=$(head -n 1 "$out/devserver.txt")
[ -n "$base" ] || { log "the development server did not start"; exit 1; }
# No digest component in the address: both sides do the same work (the digest has its
# own row).
url() { echo "$base/pkg/x/pkg$1.bin${2:+?$2}"; }

# run <native|wine> <mode> <args...>: prints "seconds peak_kib", fails on a failed run.
run() {
  local where=$1; shift
  local line
  if [ "$where" = native ]; then
    line=$("$bench_native" "$@")
  else
    line=$(wine "$bench_win" "$@" 2>/dev/null | tr -d '\r')
  fi
  case "$line" in *result=ok*|*result=[0-9a-f]*) ;; *) log "failed: $where $* -> $line"; return 1 ;; esac
  local s k
  s=${line#seconds=}; s=${s%% *}
  k=${line#*peak_kib=}; k=${k%% *}
  echo "$s $k"
}
# best <native|wine> <mode> <args...>: fastest of $rounds runs ("seconds peak_kib").
best() {
  local bestS="" bestK=0 r s k
  for _ in $(seq 1 "$rounds"); do
    r=$(run "$@") || return 1
    s=${r% *}; k=${r#* }
    if [ -z "$bestS" ] || awk -v a="$s" -v b="$bestS" 'BEGIN{exit !(a<b)}'; then bestS=$s; fi
    [ "$k" -gt "$bestK" ] 2>/dev/null && bestK=$k
  done
  echo "$bestS $bestK"
}
target() {  # the target path as the build's program sees it
  if [ "$1" = native ]; then echo "$out/dl-$2"; else winepath -w "$out/dl-$2" 2>/dev/null; fi
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN{printf "%.0f MB/s", b/s/1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2fx", a/b}'; }

rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s | %s | %s |' "$@")"); }

bytes512=$((512 * 1048576))
for where in native wine; do
  [ "$where" = wine ] && [ $have_wine = 0 ] && continue
  log "$where: single connection against plain libcurl, 512 MiB"
  p=$(best $where plain "$(url 512)" "$(target $where plain)")
  s=$(best $where single "$(url 512)" "$(target $where single)")
  goal=$([ $where = native ] && echo "≥ 0.95x" || echo "≥ 2x")
  row "CCurlDownloader vs plain libcurl, 512 MiB" "$where" "$(mbps $bytes512 ${s% *})" \
    "$(mbps $bytes512 ${p% *})" "$(ratio ${p% *} ${s% *})" "$goal"
done

bytes64=$((64 * 1048576))
for where in native wine; do
  [ "$where" = wine ] && [ $have_wine = 0 ] && continue
  log "$where: two ranges against one at 20 MB/s per connection, 64 MiB"
  s=$(run $where single "$(url 64 rate=20000000)" "$(target $where single)")
  m=$(run $where multi "$(url 64 rate=20000000)" "$(target $where multi)")
  row "CMTCurlDownloader vs CCurlDownloader, 20 MB/s per connection, 64 MiB" "$where" \
    "$(mbps $bytes64 ${m% *})" "$(mbps $bytes64 ${s% *})" "$(ratio ${s% *} ${m% *})" "≥ 1.8x"
done

log "digest: FileMd5 against md5sum, 512 MiB"
md5sum "$out/pkg512.bin" >/dev/null  # the same warm page cache for both
ref=""
for _ in $(seq 1 "$rounds"); do
  t0=$(date +%s.%N); md5sum "$out/pkg512.bin" >/dev/null; t1=$(date +%s.%N)
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')
  if [ -z "$ref" ] || awk -v a="$t" -v b="$ref" 'BEGIN{exit !(a<b)}'; then ref=$t; fi
done
d=$(best native md5 "$out/pkg512.bin")
row "FileMd5 vs md5sum, 512 MiB" native "$(mbps $bytes512 ${d% *})" "$(mbps $bytes512 $ref)" \
  "$(ratio $ref ${d% *})" "≥ 0.9x"
if [ $have_wine = 1 ]; then
  w=$(best wine md5 "$(winepath -w "$out/pkg512.bin" 2>/dev/null)")
  row "FileMd5 vs md5sum, 512 MiB" wine "$(mbps $bytes512 ${w% *})" "$(mbps $bytes512 $ref)" \
    "$(ratio $ref ${w% *})" "—"
fi

log "native peak resident memory as the file grows"
for mode in single multi; do
  peaks=""
  for mib in 16 128 512; do
    r=$(run native $mode "$(url $mib)" "$(target native $mode)")
    peaks="$peaks$(awk -v k="${r#* }" 'BEGIN{printf "%.1f", k/1024}') / "
  done
  row "peak resident memory, $mode, 16 / 128 / 512 MiB" native "${peaks% / } MiB" "—" "—" "flat, < 32 MiB"
done

echo "| measurement | build | result | baseline | ratio | target |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
