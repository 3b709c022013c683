# Sourced by ./run and cmake/wine-test.sh: the test Wine prefix and its settings.
#   zv_wine_env <build dir>   exports WINEPREFIX and the quiet, offline Wine settings
#   zv_wine_prefix            creates the prefix once (locked, so parallel tests wait)
#   zv_wine_warm              brings the Wine session up before tests start in parallel
#   zv_keep_desktop           starts the session's desktop from a program with no output
#   zv_shared_screen <build>  the same, with one Xvfb kept for the build tree
#   zv_screen                 makes sure DISPLAY names a running X server (Xvfb)
zv_wine_env() {
  export WINEPREFIX=${ZV_WINEPREFIX:-$1/wineprefix}
  export ZV_SESSION_KEEPER=$1/tools/wine-session/zv-session-keeper.exe
  export WINEARCH=win32
  export WINEDEBUG=${ZV_WINEDEBUG:--all}  # ZV_WINEDEBUG: Wine's debug channels for a look inside
  # No Mono or Gecko install prompts: this machine is offline. zlib1.dll, which Windows
  # lacks, cannot be switched off here: Wine's own user32.dll imports it. Instead
  # cmake/wine-test.sh refuses programs that import it or any other DLL Windows lacks.
  # ZV_EXTRA_DLLOVERRIDES: more entries for one test, read by Wine at each process start
  # from the Unix environment, so a test's child processes get them too.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${ZV_EXTRA_DLLOVERRIDES:+;$ZV_EXTRA_DLLOVERRIDES}"
}

zv_wine_prefix() {
  [ -f "$WINEPREFIX/.zv-ready-2" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/.zv-ready-2" ] && exit 0
    echo "[wine] creating the test prefix $WINEPREFIX" >&2
    # Wine's server and services outlive the commands that start them: none of them may
    # inherit the lock (descriptor 9), or the lock is held for as long as they run.
    wineserver -k 9>&- 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    DISPLAY= wineboot -i >/dev/null 2>&1 9>&-
    # The skin asks for 微软雅黑; a Windows machine has it, the prefix gets WenQuanYi.
    for face in "微软雅黑" "Microsoft YaHei"; do
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1 9>&-
    done
    # A crashing test must fail, not wait for someone to close a crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 9>&-
    # Xvfb has no window manager: managed windows make Wine wait 2 s on every hide.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
    touch "$WINEPREFIX/.zv-ready-2"
  ) 9>"$WINEPREFIX.lock"
}

# Several Wine processes that start at once while the session's services are still
# coming up can hang at exit; one process at a time brings the session up first.
zv_wine_warm() {
  (
    flock 9
    wine cmd /c exit 0 >/dev/null 2>&1 9>&-
    zv_keep_desktop
  ) 9>"$WINEPREFIX.boot.lock"
}

# The session's desktop, started and held by a program whose output goes nowhere (see
# tools/wine-session): a desktop started by a test would hold that test's output open.
zv_keep_desktop() {
  [ -f "${ZV_SESSION_KEEPER:-}" ] || return 0
  local p
  for p in $(pgrep -f zv-session-keeper.exe); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  setsid wine "$ZV_SESSION_KEEPER" </dev/null >/dev/null 2>&1 9>&- &
  # Up once the desktop's process runs (a fresh session takes a moment).
  local i
  for i in $(seq 1 50); do
    for p in $(pgrep -f 'explorer.exe /desktop'); do
      tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    sleep 0.1
  done
}

# For ctest run directly (without ./run): one Xvfb per build tree, started on first use
# and left running, so the Wine session that outlives each test keeps its display.
zv_shared_screen() {  # build dir
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local file=$1/xvfb.display
  (
    flock 9
    if [ -f "$file" ] && DISPLAY=$(cat "$file") xdpyinfo >/dev/null 2>&1; then exit 0; fi
    local n
    for n in $(seq 90 120); do
      [ -e "/tmp/.X$n-lock" ] && continue
      setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 9>&- &
      local i
      for i in $(seq 1 50); do
        if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then echo ":$n" >"$file"; exit 0; fi
        sleep 0.1
      done
    done
    exit 1
  ) 9>"$1/xvfb.lock" || { echo "[wine] could not start Xvfb" >&2; return 1; }
  export DISPLAY=$(cat "$file")
}

zv_screen() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    ZV_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  done
  echo "[wine] could not start Xvfb" >&2
  return 1
}

# The end-to-end prefix: the installer as its users run it, in a Chinese locale, so the
# ANSI code page is 936 (Chinese folder names go through the run time's byte-oriented
# file functions as on their systems). Separate from the test prefix, which keeps the
# locale of the machine.
#   zv_e2e_env <build dir>                 exports WINEPREFIX and the zh_CN locale
#   zv_e2e_prefix <url recorder>           creates the prefix once and makes the
#                                          recorder (a Windows path) its web browser
zv_e2e_env() {
  zv_wine_env "$1"
  export WINEPREFIX=${ZV_E2E_WINEPREFIX:-$1/wineprefix-e2e}
  # Wine reads the code page from LC_ALL before LANG; the locale must exist (setup.sh).
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
}

zv_e2e_prefix() {
  local recorder=$1
  zv_wine_prefix || return 1
  # ShellExecute opens an http or https address with the command of its protocol key;
  # pointing both at the recorder means no real browser ever starts. Set on every run:
  # a prefix update by a new Wine would restore the default browser.
  local protocol
  for protocol in http https; do
    wine reg add "HKCR\\$protocol\\shell\\open\\command" /ve /t REG_SZ /d "\"$recorder\" \"%1\"" /f \
      >/dev/null 2>&1 || return 1
  done
}

# A bare X server cannot blend per-pixel-alpha layered windows (the skin's drop
# shadows): it shows them as opaque black frames. Pictures meant for people start a
# compositor on DISPLAY first; it ends with the X server. Sets ZV_COMPOSITOR_PID.
zv_compositor() {
  command -v xcompmgr >/dev/null 2>&1 || { echo "[wine] xcompmgr is missing: shadows show black" >&2; return 1; }
  xcompmgr >/dev/null 2>&1 &
  ZV_COMPOSITOR_PID=$!
  sleep 0.3
}
