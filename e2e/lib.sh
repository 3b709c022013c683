# The end-to-end world, sourced by scenario.sh and demo.sh: a screen, the end-to-end
# Wine prefix (code page 936), the development server with the sample package and its
# collector, installer.exe in a folder of its own with its settings file, and the means
# to drive it as a person would (xdotool on the X screen, typing through SendInput) and
# to look at what it shows (screen.py against pictures of the skin taken with
# skin-viewer.exe under the same Wine).
#
# Every process started here is remembered and ended by e2e_end (run on exit).

e2e_src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
e2e_win32=${ZV_WIN32_BUILD:-$e2e_src/build/win32}
e2e_native=${ZV_NATIVE_BUILD:-$e2e_src/build/native}
e2e_installer=${ZV_INSTALLER:-$e2e_win32/installer/installer.exe}
e2e_viewer=$e2e_win32/tools/skin-viewer/skin-viewer.exe
e2e_devserver=$e2e_native/tools/devserver/zelvan-devserver
e2e_package=$e2e_win32/tools/package/zv-package.exe
e2e_uninstaller=$e2e_win32/tools/package/zv-uninstaller.exe
e2e_spy=$e2e_win32/e2e/zv-package-spy.exe
e2e_recorder=$e2e_win32/e2e/zv-url-recorder.exe
e2e_typer=$e2e_win32/e2e/zv-type-text.exe
# Debian's interpreter, which has Pillow (python3-pil); another python3 may come first.
e2e_python=/usr/bin/python3
e2e_screen_py=$e2e_src/e2e/screen.py

. "$e2e_src/scripts/wine-env.sh"

# The screen's DPI for the run (the prefix's LogPixels): the installer and the viewer
# scale their windows by it, and positions given here in 96-DPI units scale with them.
E2E_DPI=${E2E_DPI:-96}
# e2e_scale <n>: a length or coordinate of the layouts at E2E_DPI, as the toolkit rounds it.
e2e_scale() { echo $((($1 * E2E_DPI * 2 + 96) / 192)); }
e2e_scale_rect() {  # "x,y,w,h" in layout units: the device rectangle covering it
  local IFS=, r
  read -r -a r <<<"$1"
  local l t
  l=$(e2e_scale "${r[0]}") t=$(e2e_scale "${r[1]}")
  echo "$l,$t,$(($(e2e_scale $((r[0] + r[2]))) - l)),$(($(e2e_scale $((r[1] + r[3]))) - t))"
}

E2E_STEP="starting"
E2E_XVFB_PID=""
E2E_DEVSERVER_PID=""
E2E_INSTALLER_PID=""
E2E_SESSION=""
E2E_SHOT=0
E2E_FAILED=""

e2e_log() { printf '[e2e] %s\n' "$*" >&2; }
e2e_step() {
  E2E_STEP=$*
  e2e_log "$*"
}
# Fails the run, naming the step that was under way.
e2e_fail() {
  printf '[e2e] FAILED at "%s": %s\n' "$E2E_STEP" "$*" >&2
  E2E_FAILED=1
  exit 1
}
e2e_check() {  # description, command...
  local what=$1
  shift
  "$@" || e2e_fail "$what"
}

# Windows path (drive Z: is the Unix root) of a Unix path.
e2e_winpath() {
  local p=$1
  printf 'Z:%s' "${p//\//\\}"
}

# ---------------------------------------------------------------------------------------
# The world

# e2e_begin <work folder> [user-display | shared-session]: a fresh work folder, a screen
# (a private Xvfb, or the user's display when asked and DISPLAY names one), the prefix
# with the URL recorder as web browser, and pictures of the skin to compare with.
# With shared-session the prefix's Wine session and the screen outlive the run, so the
# next run skips their start: the screen is the build tree's shared one (or the one
# DISPLAY names), the session's desktop is held by the keeper (as for the other Win32
# tests), and e2e_end ends only the programs that ran in the prefix.
e2e_begin() {
  E2E_WORK=$1
  local display_choice=${2:-private}
  E2E_USER_DISPLAY=""
  E2E_SHARED_SESSION=""
  if [ "$display_choice" = user-display ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    E2E_USER_DISPLAY=$DISPLAY
  fi
  [ "$display_choice" = shared-session ] && E2E_SHARED_SESSION=1
  trap e2e_end EXIT
  rm -rf "$E2E_WORK"
  mkdir -p "$E2E_WORK/app" "$E2E_WORK/screens"
  for f in "$e2e_installer" "$e2e_viewer" "$e2e_devserver" "$e2e_package" "$e2e_uninstaller" "$e2e_spy" \
    "$e2e_recorder" "$e2e_typer"; do
    [ -f "$f" ] || e2e_fail "missing $f (./run build)"
  done

  zv_e2e_env "$e2e_win32"
  e2e_step "preparing the end-to-end prefix (code page 936)"
  if [ -n "$E2E_SHARED_SESSION" ]; then
    zv_shared_screen "$e2e_win32" || e2e_fail "no shared screen"
    zv_wine_prefix || e2e_fail "the prefix could not be prepared"
    zv_wine_warm
    # Programs of an interrupted earlier run would hold the installer's instance lock.
    e2e_end_prefix_programs
  fi
  zv_e2e_prefix "$(e2e_winpath "$e2e_recorder")" || e2e_fail "the prefix could not be prepared"
  # Set on every run, so a run at another DPI leaves none behind; read at each process start.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$E2E_DPI" /f >/dev/null 2>&1 ||
    e2e_fail "the prefix's DPI could not be set"
  if [ -z "$E2E_SHARED_SESSION" ]; then
    # No session of this prefix may be left from an interrupted run: its windows would be
    # on another screen.
    wineserver -k 2>/dev/null || true
    # The pictures of the skin are taken on a private screen, so a demo on the user's
    # display does not flash the viewer's windows there.
    e2e_private_screen
  fi
  e2e_references
  if [ -n "$E2E_USER_DISPLAY" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
    export DISPLAY=$E2E_USER_DISPLAY
    e2e_log "on the display $DISPLAY"
  fi
  E2E_SESSION=1
  e2e_reset_state
}

# Xvfb picks a free display number itself (-displayfd), so runs side by side never
# share one.
e2e_private_screen() {
  local file="$E2E_WORK/xvfb.display"
  : >"$file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$file" ]; then
      export DISPLAY=":$(head -n 1 "$file")"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  e2e_fail "could not start Xvfb"
}

e2e_end() {
  local rc=$?
  trap - EXIT
  # A command that failed outside e2e_fail still names the step it broke.
  if [ "$rc" != 0 ] && [ -z "$E2E_FAILED" ]; then
    printf '[e2e] FAILED at "%s": a command ended with status %s\n' "$E2E_STEP" "$rc" >&2
  fi
  if [ -n "$E2E_INSTALLER_PID" ] && kill -0 "$E2E_INSTALLER_PID" 2>/dev/null; then
    kill "$E2E_INSTALLER_PID" 2>/dev/null || true
  fi
  # The prefix is ours alone: ending its session ends what the installer started (the
  # package, the product, the recorder). A shared session stays; only those end.
  if [ -n "${WINEPREFIX:-}" ] && [ -n "${E2E_SHARED_SESSION:-}" ]; then
    e2e_end_prefix_programs
  elif [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
  e2e_stop_devserver
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  exit "$rc"
}

# e2e_prefix_programs: "<process> <program>" for every program running in the prefix
# besides Wine's own services and the desktop keeper: what the installer or the run
# started (installer, package, uninstaller copy, crash handler, product, recorder).
e2e_prefix_programs() {
  local p name
  for p in $(pgrep -f '\.exe' 2>/dev/null); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    # Wine's processes name a Windows path first; the development server names the
    # package among its arguments.
    name=$(tr '\0' '\n' 2>/dev/null <"/proc/$p/cmdline" | head -n 1 | grep -E '^[A-Za-z]:\\' | grep -oiE '[^\\]+\.exe$') || true
    case ${name,,} in
      ''|services.exe|winedevice.exe|plugplay.exe|svchost.exe|explorer.exe|rpcss.exe|conhost.exe|start.exe|tabtip.exe|rundll32.exe|wineboot.exe|zv-session-keeper.exe) ;;
      *) echo "$p $name" ;;
    esac
  done
  return 0
}

# e2e_end_prefix_programs: ends those programs and waits (up to 10 s) until they are gone.
e2e_end_prefix_programs() {
  local pids i
  pids=$(e2e_prefix_programs | cut -d' ' -f1)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null || true
  for i in $(seq 1 100); do
    [ -n "$(e2e_prefix_programs)" ] || return 0
    sleep 0.1
  done
  e2e_log "still running in the prefix: $(e2e_prefix_programs | tr '\n' ' ')"
}

# What the installer leaves in the prefix, removed so that every run starts as on a
# machine that never saw it.
e2e_user_dir() { printf '%s/drive_c/users/%s' "$WINEPREFIX" "$(id -un)"; }
e2e_reset_state() {
  local user
  user=$(e2e_user_dir)
  wine reg delete 'HKCU\Software\KorvelSoft' /f >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX/drive_c/Program Files/DIDUDOvevav" \
    "$user/AppData/Roaming/korvel" "$user/AppData/Roaming/KorvelData" "$user/AppData/Local/KVLocal" \
    "$user/Temp/~KorvelTemp.92482B06FB471E17"
  local extra
  for extra in "${E2E_EXTRA_FOLDERS[@]:-}"; do
    [ -n "$extra" ] && rm -rf "$extra"
  done
  return 0
}

# e2e_start_devserver [devserver options...]: the sample package (or E2E_PACKAGE) and
# the collector, whose records go to records.db in the work folder. E2E_PORT keeps the
# port of an earlier start.
e2e_start_devserver() {
  local package=${E2E_PACKAGE:-$e2e_package}
  local port_args=()
  [ -n "${E2E_PORT:-}" ] && port_args=(--port "$E2E_PORT")
  : >"$E2E_WORK/devserver.out"
  ZV_COLLECTOR_DB="$E2E_WORK/records.db" "$e2e_devserver" --package "$package=zv-package.exe" "${port_args[@]}" "$@" \
    >"$E2E_WORK/devserver.out" 2>>"$E2E_WORK/devserver.err" &
  E2E_DEVSERVER_PID=$!
  local i
  for i in $(seq 1 100); do
    E2E_BASE=$(head -n 1 "$E2E_WORK/devserver.out" 2>/dev/null || true)
    [ -n "$E2E_BASE" ] && break
    kill -0 "$E2E_DEVSERVER_PID" 2>/dev/null || e2e_fail "the development server did not start: $(cat "$E2E_WORK/devserver.err")"
    sleep 0.1
  done
  [ -n "$E2E_BASE" ] || e2e_fail "the development server printed no address"
  E2E_PORT=${E2E_BASE##*:}
}

e2e_stop_devserver() {
  if [ -n "$E2E_DEVSERVER_PID" ]; then
    kill -TERM "$E2E_DEVSERVER_PID" 2>/dev/null || true
    wait "$E2E_DEVSERVER_PID" 2>/dev/null || true
    E2E_DEVSERVER_PID=""
  fi
}

e2e_redirect_url() {  # [query]
  printf '%s/redirect/ver1/pdfeditor/${ROUTE}/1.0/installer/123456%s' "$E2E_BASE" "${1:+?$1}"
}

# e2e_write_settings [key=value...]: the installer's settings file beside it, with the
# download address and the collector on the development server. IsCheckNet is off: the
# check asks the system whether the internet can be reached, which a machine with only
# a loopback server may not have.
e2e_write_settings() {
  {
    printf '[Install]\r\n'
    printf 'DownloadUrl=%s\r\n' "${E2E_DOWNLOAD_URL:-$(e2e_redirect_url)}"
    printf 'AnalyticsUrl=%s/sa?project=pc\r\n' "$E2E_BASE"
    printf 'IsCheckNet=false\r\n'
    local kv
    for kv in "$@"; do printf '%s\r\n' "$kv"; done
  } | iconv -f UTF-8 -t GBK >"$E2E_WORK/app/KorvelInstallerConfig.ini"
}

# e2e_start_installer [arguments...]: installer.exe from its own folder. Pages it opens
# are recorded in urls.txt, and the spy package (when served) writes package-log.txt.
e2e_start_installer() {
  # A new file under the old name: an installer still running from it keeps its own, as
  # on Windows, where a running program's file cannot be written. Copying over it would
  # rewrite the file Wine has mapped, and the running installer dies when it next reads
  # a page of it.
  cp "$e2e_installer" "$E2E_WORK/app/installer.exe.new"
  mv -f "$E2E_WORK/app/installer.exe.new" "$E2E_WORK/app/installer.exe"
  # Pages that the desktop's shell opens get its environment, not the installer's: the
  # recorder then finds its file here.
  wine reg add 'HKCU\Software\ZelvanPDF e2e' /v UrlLog /t REG_SZ /d "$(e2e_winpath "$E2E_WORK/urls.txt")" /f \
    >/dev/null 2>&1 || e2e_fail "the recorder's file could not be named"
  ZV_URL_LOG=$(e2e_winpath "$E2E_WORK/urls.txt") \
    ZV_PACKAGE_LOG=$(e2e_winpath "$E2E_WORK/package-log.txt") \
    ZV_REAL_PACKAGE=$(e2e_winpath "$e2e_package") \
    wine "$E2E_WORK/app/installer.exe" "$@" >>"$E2E_WORK/installer.out" 2>&1 &
  E2E_INSTALLER_PID=$!
}

# e2e_wait_exit <timeout s> [pid]: waits for the installer (or that process) to end;
# E2E_EXIT is its exit status (255 for -1).
e2e_wait_exit() {
  local timeout=$1 pid=${2:-$E2E_INSTALLER_PID}
  local deadline=$((SECONDS + timeout))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the installer (process $pid) is still running after ${timeout} s"
    sleep 0.1
  done
  E2E_EXIT=0
  wait "$pid" 2>/dev/null || E2E_EXIT=$?
  [ "$pid" = "$E2E_INSTALLER_PID" ] && E2E_INSTALLER_PID=""
  return 0
}

# ---------------------------------------------------------------------------------------
# Windows on the screen

# e2e_find_windows <class> <title regex>: the visible windows of that program (Wine names
# the class after the executable) with that title.
e2e_find_windows() {
  local wid
  for wid in $(xdotool search --onlyvisible --classname "^${1//./\\.}\$" 2>/dev/null); do
    [[ $(xdotool getwindowname "$wid" 2>/dev/null) =~ $2 ]] && echo "$wid"
  done
  return 0
}
# The first of them. No pipe into head: with two such windows the loop's second echo
# would end with SIGPIPE, which pipefail turns into a failed step.
e2e_find_window() {
  local all
  all=$(e2e_find_windows "$@")
  [ -z "$all" ] || printf '%s\n' "${all%%$'\n'*}"
}

# e2e_wait_window <class> <title regex> <timeout s>: E2E_WID, E2E_X, E2E_Y, E2E_W, E2E_H.
e2e_wait_window() {
  local class=$1 title=$2 timeout=$3
  local deadline=$((SECONDS + timeout)) wid=""
  while :; do
    wid=$(e2e_find_window "$class" "$title")
    [ -n "$wid" ] && break
    [ $SECONDS -lt $deadline ] || e2e_fail "no window \"$title\" of $class after ${timeout} s"
    sleep 0.1
  done
  local X Y WIDTH HEIGHT SCREEN WINDOW place
  place=$(e2e_settled_place "$wid") || e2e_fail "the window \"$title\" of $class went away or kept moving"
  eval "$place"
  E2E_WID=$wid E2E_X=$X E2E_Y=$Y E2E_W=$WIDTH E2E_H=$HEIGHT
}

# e2e_settled_place <window>: its geometry as xdotool's shell assignments. A window made
# visible at creation shows where it was made and is centred just after, so its place
# counts once two looks 0.2 s apart agree.
e2e_settled_place() {
  local seen="" now i
  for i in $(seq 1 50); do
    now=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    [ "$now" = "$seen" ] && { printf '%s\n' "$now"; return 0; }
    seen=$now
    sleep 0.2
  done
  return 1
}

e2e_main_window() { e2e_wait_window installer.exe '^ZelvanPDF编辑器$' "${1:-30}"; }
e2e_dialog_window() { e2e_wait_window installer.exe '^消息框$' "${1:-30}"; }

# The pointer rests off the window, so no button shows its hover picture.
e2e_park_pointer() { xdotool mousemove 0 0; }

# e2e_click <x> <y>: a click at that point (in layout units) of the window found last.
e2e_click() {
  xdotool mousemove $((E2E_X + $(e2e_scale "$1"))) $((E2E_Y + $(e2e_scale "$2"))) click 1
  e2e_park_pointer
}

e2e_key() { xdotool key --clearmodifiers "$@"; }

# e2e_type <text>: replaces the text of the focused edit field, as typed.
e2e_type() {
  wine "$e2e_typer" -clear "$1" || e2e_fail "typing \"$1\" failed"
}

# Control positions from the layouts (installer/skin), relative to their window.
declare -A E2E_AT=(
  [closebtn]="580 17" [backBtn]="35 17"
  [defaultInstallBtn]="300 244" [treatyCb]="19 371" [treatyBtn]="120 371" [customeBtn]="546 371"
  [installDirEdit]="284 200" [createDSCb]="123 249" [createQSCb]="270 249" [customeInstallBtn]="300 318"
  [openProduceBtn]="300 257"
  [network.okBtn]="180 113" [exit.okBtn]="220 144" [exit.cancelBtn]="330 144"
  [installed.okBtn]="283 144" [installed.cancelBtn]="117 144" [box1.okBtn]="180 133" [box.closebtn]="340 14"
)
e2e_press() {  # control name from E2E_AT
  local at=${E2E_AT[$1]:-}
  [ -n "$at" ] || e2e_fail "no position for $1"
  # shellcheck disable=SC2086
  e2e_click $at
}

# ---------------------------------------------------------------------------------------
# What the screen shows

# Pictures of the skin, taken once per build of skin-viewer.exe: the four pages and the
# dialogs. Regions that change during a run are left out of a page's mask: the folder
# field on page 1, the progress text and bar on page 2.
E2E_EDIT_RECT=$(e2e_scale_rect "114,180,340,40")
E2E_PROGRESS_RECT=$(e2e_scale_rect "100,300,400,75")
e2e_references() {
  local key
  key=$(cat "$e2e_viewer" "$e2e_screen_py" | md5sum | cut -c1-12)
  [ "$E2E_DPI" = 96 ] || key="$key-dpi$E2E_DPI"
  E2E_REFS=$e2e_win32/e2e/references/$key
  mkdir -p "$E2E_REFS"
  (
    flock 9
    e2e_reference page0 "" mainWnd.xml -page=0
    e2e_reference page1 "$E2E_EDIT_RECT" mainWnd.xml -page=1
    e2e_reference page2 "$E2E_PROGRESS_RECT" mainWnd.xml -page=2 -progress=0
    e2e_reference page3 "" mainWnd.xml -page=3
    e2e_reference exit "" exitTipWnd.xml
    e2e_reference network "" NetworkTipWnd.xml
    e2e_reference installed "" InstalledPathTipWnd.xml
  ) 9>"$E2E_REFS.lock" || e2e_fail "pictures of the skin could not be taken"
}

# e2e_reference <name> <rectangle left out, or ""> <viewer arguments...>: the picture of
# what the viewer shows; E2E_REF_CLICKS ("x,y x,y") are clicks made on it first.
e2e_reference() {
  local name=$1 exclude=$2
  shift 2
  [ -f "$E2E_REFS/$name.png" ] && return 0
  e2e_log "taking the reference picture $name"
  wine "$e2e_viewer" "$@" >/dev/null 2>&1 &
  local pid=$! title='^ZelvanPDF编辑器$'
  [ "${1,,}" = mainwnd.xml ] || title='^消息框$'
  local deadline=$((SECONDS + 30)) wid=""
  while [ -z "$wid" ]; do
    [ $SECONDS -lt $deadline ] || { kill "$pid" 2>/dev/null; return 1; }
    wid=$(e2e_find_window skin-viewer.exe "$title")
    sleep 0.1
  done
  local X Y WIDTH HEIGHT SCREEN WINDOW place
  place=$(e2e_settled_place "$wid") || { kill "$pid" 2>/dev/null; return 1; }
  eval "$place"
  local at
  for at in ${E2E_REF_CLICKS:-}; do
    xdotool mousemove $((X + $(e2e_scale "${at%,*}"))) $((Y + $(e2e_scale "${at#*,}"))) click 1
  done
  e2e_park_pointer
  sleep 2  # the page's animations start, the finish animation ends
  "$e2e_python" "$e2e_screen_py" reference "$E2E_REFS/$name.tmp.png" "$X,$Y,$WIDTH,$HEIGHT" 5 0.3 $exclude
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  mv "$E2E_REFS/$name.tmp.mask.png" "$E2E_REFS/$name.mask.png"
  mv "$E2E_REFS/$name.tmp.png" "$E2E_REFS/$name.png"
}

# e2e_dialog_reference <name> <layout> <text> <caption>: a message box with that text.
e2e_dialog_reference() {
  ( flock 9; e2e_reference "$1" "" "$2" "-text=$3" "-caption=$4" ) 9>"$E2E_REFS.lock" ||
    e2e_fail "no picture of $2 with \"$3\""
}

e2e_refs_pages() {
  printf '%s\n' "page0=$E2E_REFS/page0.png" "page1=$E2E_REFS/page1.png" "page2=$E2E_REFS/page2.png" \
    "page3=$E2E_REFS/page3.png"
}

# e2e_next_shot <label>: E2E_SHOT_FILE, the next numbered screenshot of this run.
e2e_next_shot() {
  E2E_SHOT=$((E2E_SHOT + 1))
  E2E_SHOT_FILE=$(printf '%s/screens/%02d-%s.png' "$E2E_WORK" "$E2E_SHOT" "$1")
}

# e2e_wait_screen <label> <want> <timeout s> <references...>: waits until the window found
# last shows the reference <want>; saves the picture as the next screenshot.
e2e_wait_screen() {
  local label=$1 want=$2 timeout=$3
  shift 3
  e2e_next_shot "$label"
  local out=$E2E_SHOT_FILE seen
  if ! seen=$("$e2e_python" "$e2e_screen_py" wait "$E2E_X,$E2E_Y,$E2E_W,$E2E_H" "$timeout" "$out" "$want" "$@"); then
    e2e_fail "the screen did not show $want within ${timeout} s ($seen; see $out)"
  fi
  E2E_LAST_SHOT=$out
}

# e2e_wait_page <page> <label> [timeout s]: the main window on that page.
e2e_wait_page() {
  e2e_main_window 30
  mapfile -t refs < <(e2e_refs_pages)
  e2e_wait_screen "$2" "page$1" "${3:-60}" "${refs[@]}"
}

# e2e_wait_dialog <name> <label> [timeout s]: a dialog of the installer showing the
# reference <name> (a fixed dialog, or one made by e2e_dialog_reference).
e2e_wait_dialog() {
  e2e_dialog_window "${3:-60}"
  local refs=("$1=$E2E_REFS/$1.png") r
  for r in exit network installed; do
    [ "$r" = "$1" ] || refs+=("$r=$E2E_REFS/$r.png")
  done
  e2e_wait_screen "$2" "$1" 30 "${refs[@]}"
}

e2e_no_dialog() {
  [ -z "$(e2e_find_window installer.exe '^消息框$')" ]
}

# ---------------------------------------------------------------------------------------
# What lands on disk, in the registry and at the collector

e2e_program_files() { printf '%s/drive_c/Program Files' "$WINEPREFIX"; }

# e2e_registry <value name>: the value under HKCU\Software\KorvelSoft\VARAruzaz, or
# nothing. Read through an export (UTF-16), which keeps every character.
e2e_registry() {
  local file="$E2E_WORK/registry.reg"
  rm -f "$file"
  wine reg export 'HKCU\Software\KorvelSoft\VARAruzaz' "$(e2e_winpath "$file")" /y >/dev/null 2>&1 || return 0
  "$e2e_python" - "$file" "$1" <<'EOF'
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16")
key = '"%s"="' % sys.argv[2]
for line in text.splitlines():
    if line.startswith(key):
        print(line[len(key):-1].replace("\\\\", "\\"))
EOF
}

# e2e_ini <file> <section> <key>: a value of an INI file written in the ANSI code page.
e2e_ini() {
  "$e2e_python" - "$@" <<'EOF'
import configparser, sys
parser = configparser.RawConfigParser(strict=False)
parser.optionxform = str
with open(sys.argv[1], encoding="gbk") as f:
    parser.read_file(f)
print(parser.get(sys.argv[2], sys.argv[3], fallback=""))
EOF
}

# e2e_records: the collector's records, one line each: "<type> <event> <name>", and for
# a task with a reason, a tab and the reason.
e2e_records() {
  curl -s --max-time 10 "$E2E_BASE/sa/records" | "$e2e_python" -c '
import json, sys
for r in json.load(sys.stdin):
    p = r["record"].get("properties", {})
    name = p.get("kv_task_name") or p.get("kv_name") or ""
    reason = p.get("kv_reason") or ""
    print(r["type"], r["event"], name + ("\t" + reason if reason else ""))
'
}

# e2e_expect_records <"event name">...: each one is among the collector's records.
e2e_expect_records() {
  local records want
  records=$(e2e_records) || e2e_fail "the collector could not be read"
  for want in "$@"; do
    grep -qF -- " $want" <<<"$records" || e2e_fail "the collector has no record \"$want\"; it has: $(tr '\n' ';' <<<"$records")"
  done
}

# e2e_expect_reason <task name> <text>: a record of that task whose reason holds the text.
e2e_expect_reason() {
  local records
  records=$(e2e_records) || e2e_fail "the collector could not be read"
  grep -P -- " KvEventTask \Q$1\E\t" <<<"$records" | grep -qF -- "$2" ||
    e2e_fail "no record \"$1\" with \"$2\" in its reason; the collector has: $(tr '\n' ';' <<<"$records")"
}

e2e_expect_file() { [ -f "$1" ] || e2e_fail "missing file $1"; }
e2e_expect_no_file() { [ ! -e "$1" ] || e2e_fail "file $1 should not exist"; }
e2e_expect_equal() {  # what, actual, expected
  [ "$2" = "$3" ] || e2e_fail "$1 is \"$2\", expected \"$3\""
}
