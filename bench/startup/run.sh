#!/usr/bin/env bash
# Start-up: process start to the first painted main window, installer.exe against a
# minimal Win32 window program of the same size, both under the same Wine (the
# end-to-end prefix in one warm session, on a private Xvfb), taken in turns.
# Usage: bench/startup/run.sh <repo root>. Prints one table row.
set -euo pipefail
top=${1:?repo root}
rounds=${ZV_BENCH_ROUNDS:-10}
. "$top/e2e/lib.sh"
minimal="$e2e_win32/bench/startup/zv-minimal-window.exe"
[ -f "$minimal" ] || e2e_fail "missing $minimal (./run build)"

e2e_begin "$top/out/bench/startup"
e2e_start_devserver
e2e_write_settings
cp "$e2e_installer" "$E2E_WORK/app/installer.exe"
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
result=$("$e2e_python" "$top/bench/startup/first_paint.py" "$rounds" "$rect" \
  "minimal=$E2E_WORK/minimal.png=wine${sep}$minimal" \
  "installer=$E2E_WORK/installer.png=wine${sep}$E2E_WORK/app/installer.exe")
e2e_log "times in ms: $(tr '\n' ';' <<<"$result")"
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimal_ms=$(awk '$1 == "minimal" { $1 = ""; print }' <<<"$result" | xargs | median)
installer_ms=$(awk '$1 == "installer" { $1 = ""; print }' <<<"$result" | xargs | median)
printf '| measurement | build | result | baseline | ratio | target |\n|---|---|---|---|---|---|\n'
printf '| installer.exe start-up to the first painted window, median of %d | wine | %s ms | %s ms (minimal window) | %sx | ≤ 1.5x |\n' \
  "$rounds" "$installer_ms" "$minimal_ms" "$(awk -v a="$installer_ms" -v b="$minimal_ms" 'BEGIN { printf "%.2f", a / b }')"
