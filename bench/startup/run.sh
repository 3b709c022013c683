#!/usr/bin/env bash
# Start-up and memory side by side: installer.exe, a web installer as NSIS makes one
# (bench/startup/peer.nsi, built here with Debian's makensis) and a minimal Win32 window
# program of the installer's size, all under the same Wine (the end-to-end prefix in one
# warm session, on a private Xvfb), taken in turns within one run:
#   - process start to the first painted window (median of ZV_BENCH_ROUNDS, 10);
#   - memory with the first page shown and idle (peak resident set and largest RssAnon,
#     two seconds after the window shows; median of ZV_BENCH_IDLE_ROUNDS, 3);
#   - memory over a whole installation of the sample package made ZV_BENCH_PEER_MIB
#     (128) MiB, served at ZV_BENCH_PEER_RATE (50,000,000) bytes per second (median of
#     ZV_BENCH_INSTALL_ROUNDS, 1): the installer's quick install to the finish page
#     and "立即体验"; the peer's welcome page, download and run of the package;
#   - the file's size.
# Each row gives every program's figure with its ratio to the minimal window's.
# Usage: bench/startup/run.sh <repo root>. Prints one table.
set -euo pipefail
top=${1:?repo root}
rounds=${ZV_BENCH_ROUNDS:-10}
idle_rounds=${ZV_BENCH_IDLE_ROUNDS:-3}
install_rounds=${ZV_BENCH_INSTALL_ROUNDS:-1}
peer_mib=${ZV_BENCH_PEER_MIB:-128}
peer_rate=${ZV_BENCH_PEER_RATE:-50000000}
here=$top/bench/startup
. "$top/e2e/lib.sh"
minimal="$e2e_win32/bench/startup/zv-minimal-window.exe"
[ -f "$minimal" ] || e2e_fail "missing $minimal (./run build)"

# The peer is built here, never shipped: makensis comes from Debian's nsis package, as
# scripts/setup.sh installs the rest.
if ! command -v makensis >/dev/null 2>&1; then
  e2e_log "installing Debian's nsis for the peer"
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends nsis >/dev/null ||
    e2e_fail "nsis could not be installed"
fi
nsisdl=/usr/share/nsis/Plugins/x86-unicode/NSISdl.dll
[ -f "$nsisdl" ] || e2e_fail "missing $nsisdl (Debian's nsis)"

e2e_begin "$top/out/bench/startup"
trap 'rc=$?; set +e; rm -f "$E2E_WORK"/package-*.exe; (exit $rc); e2e_end' EXIT

e2e_step "a signed sample package of $peer_mib MiB, served at $peer_rate bytes/s"
package="$E2E_WORK/package-$peer_mib.exe"
"$top/tools/package/make-sized-package.sh" "$e2e_win32" "$peer_mib" "$package" ||
  e2e_fail "the $peer_mib MiB package could not be made"
E2E_PACKAGE=$package
e2e_start_devserver --rate "$peer_rate"
e2e_write_settings
cp "$e2e_installer" "$E2E_WORK/app/installer.exe"
installer="$E2E_WORK/app/installer.exe"

e2e_step "the NSIS peer"
# Debian's NSISdl.dll fails every download at once (patch_nsisdl.py says why): the peer
# uses a patched copy.
mkdir -p "$E2E_WORK/nsis-plugins"
"$e2e_python" "$here/patch_nsisdl.py" "$nsisdl" "$E2E_WORK/nsis-plugins/NSISdl.dll" || e2e_fail "NSISdl.dll could not be patched"
peer="$E2E_WORK/app/nsis-web-installer.exe"
package_url="$E2E_BASE/pkg/$(md5sum <"$package" | cut -c1-32)/zv-package.exe"
makensis -V2 -DOUT="$peer" -DPACKAGE_URL="$package_url" -DPLUGINS="$E2E_WORK/nsis-plugins" "$here/peer.nsi" \
  >"$E2E_WORK/makensis.log" 2>&1 || { cat "$E2E_WORK/makensis.log" >&2; e2e_fail "makensis failed"; }
peer_title='^ZelvanPDF编辑器 安装$'

# One session for every start, as on a desktop where Wine is already up. The server of
# the set-up commands goes first: a second one cannot start beside it.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p

screen_size=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
rect="$(((${screen_size%x*} - 600) / 2)),$(((${screen_size#*x} - 400) / 2)),600,400"

e2e_step "a picture of the minimal window"
wine "$minimal" >/dev/null 2>&1 &
pid=$!
e2e_wait_window zv-minimal-window.exe '^minimal window$' 30
[ "$E2E_X,$E2E_Y,$E2E_W,$E2E_H" = "$rect" ] || e2e_fail "the minimal window is at $E2E_X,$E2E_Y,$E2E_W,$E2E_H, not $rect"
sleep 1
"$e2e_python" "$e2e_screen_py" reference "$E2E_WORK/minimal.png" "$rect" 3 0.2
kill "$pid"
wait "$pid" 2>/dev/null || true

e2e_step "a picture of the peer's welcome page"
wine "$peer" >/dev/null 2>&1 &
pid=$!
e2e_wait_window nsis-web-installer.exe "$peer_title" 30
peer_rect="$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
e2e_park_pointer
sleep 1
"$e2e_python" "$e2e_screen_py" reference "$E2E_WORK/peer.png" "$peer_rect" 3 0.2
kill "$pid"
wait "$pid" 2>/dev/null || true

# The install button plays a 50-frame entrance animation (1.4 s) over a window that is
# already painted: the installer's picture leaves it out, so its first frame counts.
"$e2e_python" - "$E2E_REFS/page0" "$E2E_WORK/installer" 185,207,230,75 <<'PY'
import sys
from PIL import Image, ImageDraw
source, target, region = sys.argv[1:]
x, y, w, h = (int(v) for v in region.split(","))
Image.open(source + ".png").save(target + ".png")
mask = Image.open(source + ".mask.png").convert("1")
ImageDraw.Draw(mask).rectangle((x, y, x + w - 1, y + h - 1), fill=0)
mask.save(target + ".mask.png")
PY

e2e_step "$rounds starts of each, in turns"
sep=$'\x1f'
result=$("$e2e_python" "$here/first_paint.py" "$rounds" "$rect" \
  "minimal=$E2E_WORK/minimal.png=wine${sep}$minimal" \
  "nsis@$peer_rect=$E2E_WORK/peer.png=wine${sep}$peer" \
  "installer=$E2E_WORK/installer.png=wine${sep}$installer")
e2e_log "times in ms: $(tr '\n' ';' <<<"$result")"

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
start_ms() { awk -v n="$1" '$1 == n { $1 = ""; print }' <<<"$result" | xargs | median; }

. "$top/bench/memory_sample.sh"

# idle <name> <class> <title regex> <program>: one start sampled until two seconds after
# its window shows; appends "hwm anon" to idle-<name>.txt.
idle() {
  local name=$1 class=$2 title=$3 program=$4 pid sampler
  wine "$program" >/dev/null 2>&1 &
  pid=$!
  sample "$pid" "$E2E_WORK/peak.txt" &
  sampler=$!
  e2e_wait_window "$class" "$title" 30
  sleep 2
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  cat "$E2E_WORK/peak.txt" >>"$E2E_WORK/idle-$name.txt"
  sleep 0.5
}

e2e_step "$idle_rounds idle starts of each, in turns"
rm -f "$E2E_WORK"/idle-*.txt
for _ in $(seq 1 "$idle_rounds"); do
  idle minimal zv-minimal-window.exe '^minimal window$' "$minimal"
  idle nsis nsis-web-installer.exe "$peer_title" "$peer"
  idle installer installer.exe '^ZelvanPDF编辑器$' "$installer"
done

e2e_expect_installed() {
  [ -f "$(e2e_program_files)/DIDUDOvevav/payload.bin" ] || e2e_fail "$1 left no payload.bin"
  # The package's own program and resources come before the payload (about 2.5 MiB).
  [ "$(stat -c %s "$(e2e_program_files)/DIDUDOvevav/payload.bin")" -gt $((peer_mib * 1048576 / 2)) ] ||
    e2e_fail "$1 left a short payload.bin"
}

# The whole installations; each ends every program it started and leaves the prefix
# as it found it.
install_installer() {
  e2e_start_installer
  sample "$E2E_INSTALLER_PID" "$E2E_WORK/peak.txt" &
  local sampler=$!
  e2e_wait_page 0 "quick-install" 60
  e2e_press defaultInstallBtn
  e2e_wait_page 3 "finished" 600
  e2e_press openProduceBtn
  e2e_wait_exit 60
  [ "$E2E_EXIT" = 0 ] || e2e_fail "installer.exe ended with $E2E_EXIT"
  wait "$sampler" 2>/dev/null || true
  e2e_expect_installed installer.exe
  cat "$E2E_WORK/peak.txt" >>"$E2E_WORK/install-installer.txt"
}

install_peer() {
  wine "$peer" >>"$E2E_WORK/peer.out" 2>&1 &
  local pid=$! sampler
  sample "$pid" "$E2E_WORK/peak.txt" &
  sampler=$!
  e2e_wait_window nsis-web-installer.exe "$peer_title" 30
  # "下一步" is the welcome page's default button.
  xdotool windowfocus --sync "$E2E_WID" 2>/dev/null || true
  e2e_key Return
  e2e_wait_exit 900 "$pid"
  [ "$E2E_EXIT" = 0 ] || e2e_fail "the peer ended with $E2E_EXIT (2: download failed, 3: the package failed)"
  wait "$sampler" 2>/dev/null || true
  e2e_expect_installed "the peer"
  cat "$E2E_WORK/peak.txt" >>"$E2E_WORK/install-nsis.txt"
}

e2e_step "$install_rounds whole installations of each, in turns"
rm -f "$E2E_WORK"/install-*.txt
for _ in $(seq 1 "$install_rounds"); do
  install_peer
  e2e_end_prefix_programs
  e2e_reset_state
  install_installer
  e2e_end_prefix_programs
  e2e_reset_state
done

# column <file> <1: peak, 2: private>: the median, in KiB.
column() { [ -f "$1" ] && awk -v c="$2" '{ print $c }' "$1" | xargs | median; }
for f in "$E2E_WORK"/idle-*.txt "$E2E_WORK"/install-*.txt; do e2e_log "$(basename "$f"): $(tr '\n' ';' <"$f")"; done

# row <what> <unit> <minimal> <nsis> <installer> <goal>: ratios to the minimal window.
row() {
  local what=$1 unit=$2 base=$3 goal=$6 cells="" v
  for v in "$3" "$4" "$5"; do
    cells="$cells | $v $unit ($(awk -v a="$v" -v b="$base" 'BEGIN { printf "%.2fx", a / b }'))"
  done
  printf '| %s%s | %s |\n' "$what" "$cells" "$goal"
}

printf '| measurement (wine) | minimal window | NSIS web installer | installer.exe | goal |\n|---|---|---|---|---|\n'
row "start-up to the first painted window, median of $rounds" ms \
  "$(start_ms minimal)" "$(start_ms nsis)" "$(start_ms installer)" "≤ 1.5x, ahead of the peer"
row "peak resident memory, first page shown and idle, median of $idle_rounds" MiB \
  "$(mib_of "$(column "$E2E_WORK/idle-minimal.txt" 1)")" "$(mib_of "$(column "$E2E_WORK/idle-nsis.txt" 1)")" \
  "$(mib_of "$(column "$E2E_WORK/idle-installer.txt" 1)")" "≤ 30 MiB"
row "of it private (largest RssAnon)" MiB \
  "$(mib_of "$(column "$E2E_WORK/idle-minimal.txt" 2)")" "$(mib_of "$(column "$E2E_WORK/idle-nsis.txt" 2)")" \
  "$(mib_of "$(column "$E2E_WORK/idle-installer.txt" 2)")" "≤ 8 MiB"
printf '| peak resident memory over a whole installation, %s MiB at %s MB/s | — | %s MiB | %s MiB | ≤ 32 MiB |\n' \
  "$peer_mib" "$((peer_rate / 1000000))" "$(mib_of "$(column "$E2E_WORK/install-nsis.txt" 1)")" \
  "$(mib_of "$(column "$E2E_WORK/install-installer.txt" 1)")"
printf '| of it private (largest RssAnon) | — | %s MiB | %s MiB | ≤ 12 MiB |\n' \
  "$(mib_of "$(column "$E2E_WORK/install-nsis.txt" 2)")" "$(mib_of "$(column "$E2E_WORK/install-installer.txt" 2)")"
row "file size" KiB "$(( $(stat -c %s "$minimal") / 1024 ))" "$(( $(stat -c %s "$peer") / 1024 ))" \
  "$(( $(stat -c %s "$installer") / 1024 ))" "≤ 2048 KiB"
