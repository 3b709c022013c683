#!/usr/bin/env bash
# The session's desktop process must hold no test's output. Runs a window-using program
# with its output into a pipe, as ctest runs a test, then looks at the standard streams
# of the desktop process: a pipe there is some test's output, held open after that test
# ends, and ctest would wait for it until the test's time-out.
#   desktop-output-test.sh <Win32 build dir> <window-using program>
set -u
build=$1 prog=$2
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$top/scripts/wine-env.sh"
zv_wine_env "$build"
zv_wine_prefix || exit 1
zv_shared_screen "$build" || exit 1
zv_wine_warm
# The program runs as ctest runs a test: its output into a pipe. The desktop process is
# looked at while the program still runs, so that it is there whoever started it.
wine "$prog" 2>&1 | cat >/dev/null &
runner=$!

desktop_pids() {
  local p
  for p in $(pgrep -f 'explorer.exe /desktop'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
found=
for i in $(seq 1 100); do
  found=$(desktop_pids)
  [ -n "$found" ] && break
  kill -0 $runner 2>/dev/null || break
  sleep 0.1
done

rc=0
[ -n "$found" ] || { echo "FAIL: no desktop process in the session while a window-using program ran"; rc=1; }
for p in $found; do
  for fd in 0 1 2; do
    target=$(readlink "/proc/$p/fd/$fd" 2>/dev/null)
    case $target in
      pipe:*) echo "FAIL: the desktop process $p holds a pipe as descriptor $fd: $target"; rc=1 ;;
    esac
  done
done
wait $runner
[ $rc -eq 0 ] && echo "the session's desktop holds no test output"
exit $rc
