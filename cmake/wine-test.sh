#!/usr/bin/env bash
# ctest's emulator for the Win32 build: runs one test program under Wine in the build's
# test prefix. The program path is the first argument.
set -u
prog=$1; shift
build=$(cd "$(dirname "$prog")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"
zv_wine_env "$build"
zv_wine_prefix || exit 1
# The Wine session outlives this test: bring it up with the display every test shares.
zv_shared_screen "$build" || exit 1
zv_wine_warm
wine "$prog" "$@"
