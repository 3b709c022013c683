#!/usr/bin/env bash
# Where installer.exe's start-up goes: warm starts in the end-to-end prefix (one running
# Wine session, a private Xvfb, as bench/startup/run.sh), each traced with
# WINEDEBUG=+timestamp,+loaddll,warn+seh, then ended once its first page is on the
# screen. Prints, per start, the start-up line of the run's log file (the installer's
# own phase times) and, from Wine's trace, when each DLL came in, in milliseconds after
# the first line of the trace.
# Usage: bench/startup/trace.sh <repo root> [starts, 3]. Traces in out/bench/startup-trace.
set -euo pipefail
top=${1:?repo root}
starts=${2:-3}
. "$top/e2e/lib.sh"

e2e_begin "$top/out/bench/startup-trace"
e2e_start_devserver
e2e_write_settings
cp "$e2e_installer" "$E2E_WORK/app/installer.exe"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p

for n in $(seq 1 "$starts"); do
  e2e_step "start $n"
  log="$E2E_WORK/run-$n.log"
  trace="$E2E_WORK/trace-$n.txt"
  WINEDEBUG=+timestamp,+loaddll,warn+seh wine "$E2E_WORK/app/installer.exe" "-log=$(e2e_winpath "$log")" \
    >/dev/null 2>"$trace" &
  pid=$!
  e2e_wait_page 0 "page0-$n" 30
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  sleep 0.5
  echo "== start $n"
  grep -a 'start-up:' "$log" | sed 's/^.*start-up:/start-up:/' || echo "(no start-up line in $log)"
  # "0123.456:0024:trace:loaddll:..." lines; the first line's time is the origin.
  awk -F: '
    NR == 1 { t0 = $1 }
    /:loaddll:/ { match($0, /L"[^"]*"/); name = substr($0, RSTART + 2, RLENGTH - 3); sub(/.*\\/, "", name)
                  printf "%7.1f ms  %s\n", ($1 - t0) * 1000, name }
  ' "$trace" | tr '\n' ';' | sed 's/;$/\n/; s/;/\n/g' | awk '{ printf "  %s\n", $0 }'
done
