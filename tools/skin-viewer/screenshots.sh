#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png: every dialog of the skin and the four pages of the
# main window, each opened by skin-viewer.exe under Wine on a private Xvfb display and
# cut out of the screen at its edges.
#   tools/skin-viewer/screenshots.sh [win32 build folder]   (default: build/win32)
# With ZV_SHOT_DPI=N the screen has N DPI (LogPixels, in a prefix of its own beside the
# test prefix, which other tests share) and the pictures go to <build>/screenshots-dpiN/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build/win32}" && pwd)
viewer="$build/tools/skin-viewer/skin-viewer.exe"
out="$root/docs/screenshots"
dpi=${ZV_SHOT_DPI:-}
[ -z "$dpi" ] || { out="$build/screenshots-dpi$dpi"; export ZV_WINEPREFIX="$build/wineprefix-dpi"; }
[ -x "$viewer" ] || { echo "build skin-viewer first: $viewer is missing" >&2; exit 1; }
mkdir -p "$out"

. "$root/scripts/wine-env.sh"
zv_wine_env "$build"
zv_wine_prefix
if [ -n "$dpi" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi
unset DISPLAY  # a display of our own, so nothing else on screen gets into the pictures
zv_screen
zv_compositor || true
trap 'kill ${ZV_COMPOSITOR_PID:-} ${ZV_XVFB_PID:-} 2>/dev/null || true' EXIT

# The pictures stop at the window's edge (margin 0); raise it to take the drop shadow in,
# which the compositor blends as Windows does.
margin=${ZV_SHOT_MARGIN:-0}

# shot <png name> <window title> <seconds to let animations settle> <viewer arguments...>
shot() {
  local name=$1 title=$2 settle=$3; shift 3
  wine "$viewer" -backdrop "$@" >/dev/null 2>&1 &
  local pid=$!
  local wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    echo "[screenshots] $name: no window \"$title\"" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  sleep "$settle"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  import -window root -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" \
    +repage "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "[screenshots] $out/$name.png (${WIDTH}x${HEIGHT})"
}

shot main-page0-quick-install "ZelvanPDF编辑器" 1.5 mainWnd.xml -page=0
shot main-page1-custom-install "ZelvanPDF编辑器" 1.5 mainWnd.xml -page=1
shot main-page2-progress "ZelvanPDF编辑器" 1.0 mainWnd.xml -page=2 -progress=45
shot main-page3-finished "ZelvanPDF编辑器" 2.0 mainWnd.xml -page=3
shot dialog-exit-tip "消息框" 0.8 ExitTipWnd.xml
shot dialog-installed-path-tip "消息框" 0.8 InstalledPathTipWnd.xml
shot dialog-network-tip "消息框" 0.8 NetworkTipWnd.xml
shot dialog-message-box1 "消息框" 0.8 MessageBox1Wnd.xml "-text=卸载程序正在运行，请关闭后重试" "-caption=温馨提示"
shot dialog-message-box2 "消息框" 0.8 MessageBox2Wnd.xml "-text=无效路径" "-caption=温馨提示"
