#!/usr/bin/env bash
# Runs a Win32 test under Wine with two small disks of its own, as drive letters of the
# test prefix: Q: a 32 MiB tmpfs (the test fills it), R: a read-only one holding the
# folder "已有 文件夹". The test finds them in ZV_SMALL_DISK and ZV_READONLY_DISK.
# Mounting needs root; the disks are unmounted and the letters removed however the test
# ends. Arguments: the Wine test wrapper, then the program and its arguments.
set -u
wrapper=$1; shift
prog=$1
build=$(cd "$(dirname "$prog")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh"
zv_wine_env "$build"
zv_wine_prefix || exit 1
devices=$WINEPREFIX/dosdevices

# One place per build tree: a run that was killed before its clean-up (a ctest
# time-out) leaves its mounts here, and the next run takes them away first.
root=$build/test-disks
small=$root/small readonly=$root/readonly
cleanup() {
  rm -f "$devices/q:" "$devices/r:"
  umount "$small" 2>/dev/null
  umount "$readonly" 2>/dev/null
  rmdir "$small" "$readonly" "$root" 2>/dev/null
}
cleanup
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$small" "$readonly"
if ! mount -t tmpfs -o size=32m,mode=0777 tmpfs "$small" ||
   ! mount -t tmpfs -o size=4m,mode=0777 tmpfs "$readonly"; then
  echo "[disks] cannot mount the test disks (tmpfs needs root)" >&2
  exit 1
fi
mkdir "$readonly/已有 文件夹"
mount -o remount,ro "$readonly" || { echo "[disks] cannot make R: read-only" >&2; exit 1; }
ln -sfn "$small" "$devices/q:"
ln -sfn "$readonly" "$devices/r:"
ZV_SMALL_DISK=Q: ZV_READONLY_DISK=R: bash "$wrapper" "$@"
