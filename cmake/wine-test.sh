#!/usr/bin/env bash
# ctest's emulator for the Win32 build: runs one test program under Wine in the build's
# test prefix. The program path is the first argument.
set -u
prog=$1; shift
# Wine supplies DLLs that Windows lacks (zlib1.dll among them, which Wine's own user32
# needs, so it cannot be switched off here): a program importing one would start under
# Wine and not on Windows. Windows' loader refuses such a program; so does this.
if ! why=$(bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/check-imports.sh" "$prog"); then
  printf '%s\n' "$why" >&2
  echo "[wine] not started: Windows would not load this program (missing DLL)" >&2
  exit 1
fi
build=$(cd "$(dirname "$prog")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"
zv_wine_env "$build"
zv_wine_prefix || exit 1
# The Wine session outlives this test: bring it up with the display every test shares.
zv_shared_screen "$build" || exit 1
zv_wine_warm
wine "$prog" "$@"
