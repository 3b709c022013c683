#!/usr/bin/env bash
# Peak memory of installer.exe over a whole installation (download, digest, signature
# check, the package's run, the finish page) of a 16, 128 and 512 MiB package: the
# sample package with a payload of that size, which it extracts. Under Wine, the
# Windows process is the Unix process that `wine` becomes; its peak resident set
# (VmHWM) includes Wine's own DLLs, so the private part (the largest RssAnon seen) is
# given beside it.
# Usage: bench/install_memory/run.sh <repo root>. Prints one table row.
set -euo pipefail
top=${1:?repo root}
. "$top/e2e/lib.sh"

e2e_begin "$top/out/bench/install_memory"
# The packages (656 MiB together) are made by every run rather than left on the disk.
# set +e: with -e the status handed on to e2e_end would end the trap before it.
trap 'rc=$?; set +e; rm -f "$E2E_WORK"/package-*.exe; (exit $rc); e2e_end' EXIT

. "$top/bench/memory_sample.sh"


# What Wine itself costs a process: the minimal window program of the start-up
# benchmark, sampled for two seconds after its window shows.
minimal=$e2e_win32/bench/startup/zv-minimal-window.exe
[ -f "$minimal" ] || e2e_fail "missing $minimal (./run build)"
e2e_step "the minimal window program's memory"
wine "$minimal" >/dev/null 2>&1 &
minimal_pid=$!
sample "$minimal_pid" "$E2E_WORK/peak-minimal.txt" &
sampler=$!
e2e_wait_window zv-minimal-window.exe '^minimal window$' 30
sleep 2
kill "$minimal_pid"
wait "$minimal_pid" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
read -r minimal_hwm minimal_anon <"$E2E_WORK/peak-minimal.txt"
peaks="" privates=""
for mib in 16 128 512; do
  e2e_step "a whole installation of a $mib MiB package"
  package="$E2E_WORK/package-$mib.exe"
  "$top/tools/package/make-sized-package.sh" "$e2e_win32" "$mib" "$package" ||
    e2e_fail "the $mib MiB package could not be made"
  E2E_PACKAGE=$package
  unset E2E_PORT
  e2e_start_devserver
  e2e_write_settings
  e2e_start_installer
  sample "$E2E_INSTALLER_PID" "$E2E_WORK/peak-$mib.txt" &
  sampler=$!
  e2e_wait_page 0 "quick-install-$mib" 60
  e2e_press defaultInstallBtn
  e2e_wait_page 3 "finished-$mib" 300
  e2e_press openProduceBtn
  e2e_wait_exit 60
  [ "$E2E_EXIT" = 0 ] || e2e_fail "installer.exe ended with $E2E_EXIT"
  wait "$sampler" 2>/dev/null || true
  [ "$(e2e_registry InstallPath)" = 'C:\Program Files\DIDUDOvevav' ] || e2e_fail "the $mib MiB installation left no record"
  read -r hwm anon <"$E2E_WORK/peak-$mib.txt"
  [ "$hwm" -gt 0 ] || e2e_fail "no memory figures of installer.exe were read"
  e2e_log "$mib MiB: VmHWM $hwm KiB, RssAnon at most $anon KiB"
  peaks="$peaks$(mib_of "$hwm") / "
  privates="$privates$(mib_of "$anon") / "
  # The product the finish page started, and the rest of the session, end here.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  e2e_stop_devserver
  rm -f "$package"
  e2e_reset_state
done

printf '| measurement | build | result | baseline | ratio | target |\n|---|---|---|---|---|---|\n'
printf '| installer.exe peak resident memory over a whole installation, 16 / 128 / 512 MiB | wine | %s MiB | %s MiB (minimal window) | — | flat, < 48 MiB |\n' \
  "${peaks% / }" "$(mib_of "$minimal_hwm")"
printf '| of which private (largest RssAnon), 16 / 128 / 512 MiB | wine | %s MiB | %s MiB (minimal window) | — | flat |\n' \
  "${privates% / }" "$(mib_of "$minimal_anon")"
