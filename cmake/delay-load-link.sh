#!/usr/bin/env bash
# delay-load-link.sh <folder> <link command...>: the link of a program with delay-loaded
# DLLs (cmake/DelayLoad.cmake), run as the target's link launcher.
#
# GNU ld (2.40) drops the stub of a delay-load library's member when only the member's
# __imp_ pointer is referenced, which leaves a delay-load entry that points nowhere (a
# call through it jumps to 0); a -u for the stub keeps it. So the program is linked once
# without any -u, the link map tells which members of the delay-load libraries in
# <folder> its code pulled in, and it is linked again with a -u for each of those: only
# the functions the program uses are in its delay-load tables.
set -euo pipefail
dir=$1
shift
rsp=$dir/used.rsp
map=$dir/link.map
: >"$rsp"
"$@" -Wl,-Map,"$map"
# "Archive member included to satisfy reference by file (symbol)": a member line, then
# an indented line naming what referenced which symbol, the symbol without its leading
# underscore. A function's member is pulled in by its stub (_F@n) or its pointer
# (__imp__F@n); the library's head and tail members by their own names.
awk -v dir="$dir/" '
  /^Archive member included/ { on = 1; next }
  on && /^(Discarded input sections|Memory Configuration|Allocating common symbols)/ { exit }
  on && index($0, dir) == 1 { member = 1; next }
  on && member && match($0, /\(([^()]+)\)$/) {
    symbol = "_" substr($0, RSTART + 1, RLENGTH - 2)
    sub(/^__imp_/, "", symbol)
    if (symbol !~ /^___tailMerge_|_iname$|^___DELAY_IMPORT_DESCRIPTOR_/) print "-Wl,-u," symbol
  }
  { member = 0 }
' "$map" | sort -u >"$rsp"
exec "$@"
