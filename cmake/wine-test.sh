#!/usr/bin/env bash
# ctest's emulator for the Win32 build: runs one test program under Wine in the build's
# test prefix. The program path is the first argument.
set -u
prog=$1; shift
build=$(cd "$(dirname "$prog")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"
zv_wine_env "$build"
zv_wine_prefix || exit 1
zv_wine_warm
if [ -n "${ZV_NEEDS_SCREEN:-}" ]; then
  zv_screen || exit 1
  trap '[ -n "${ZV_XVFB_PID:-}" ] && kill "$ZV_XVFB_PID" 2>/dev/null' EXIT
fi
wine "$prog" "$@"
