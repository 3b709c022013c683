#!/usr/bin/env bash
# Idle memory: installer.exe with its first page shown and left alone for a few seconds,
# then with the custom-install page shown as well, against the minimal Win32 window
# program under the same Wine. Figures are the peak resident set (VmHWM, which includes
# Wine's own DLLs) and the largest private part seen (RssAnon), as in install_memory.
# Usage: bench/idle_memory/run.sh <repo root>. Prints table rows.
set -euo pipefail
top=${1:?repo root}
idle=${ZV_BENCH_IDLE_SECONDS:-3}
. "$top/e2e/lib.sh"

e2e_begin "$top/out/bench/idle_memory"
trap 'rc=$?; set +e; (exit $rc); e2e_end' EXIT

. "$top/bench/memory_sample.sh"

minimal=$e2e_win32/bench/startup/zv-minimal-window.exe
[ -f "$minimal" ] || e2e_fail "missing $minimal (./run build)"
e2e_step "the minimal window program, idle"
wine "$minimal" >/dev/null 2>&1 &
minimal_pid=$!
sample "$minimal_pid" "$E2E_WORK/minimal.txt" &
sampler=$!
e2e_wait_window zv-minimal-window.exe '^minimal window$' 30
sleep "$idle"
read -r minimal_hwm minimal_anon <"$E2E_WORK/minimal.txt"
kill "$minimal_pid"
wait "$minimal_pid" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true

e2e_step "installer.exe on its first page, idle"
e2e_start_devserver
e2e_write_settings
e2e_start_installer
sample "$E2E_INSTALLER_PID" "$E2E_WORK/installer.txt" &
sampler=$!
e2e_wait_page 0 idle-first-page 60
sleep "$idle"
read -r first_hwm first_anon <"$E2E_WORK/installer.txt"
e2e_step "installer.exe with the custom-install page shown too, idle"
e2e_press customeBtn
e2e_wait_page 1 idle-custom-page 60
sleep "$idle"
read -r custom_hwm custom_anon <"$E2E_WORK/installer.txt"
e2e_log "first page: VmHWM $first_hwm KiB, RssAnon at most $first_anon KiB;" \
  "custom page too: $custom_hwm / $custom_anon KiB; minimal window: $minimal_hwm / $minimal_anon KiB"
kill "$E2E_INSTALLER_PID" 2>/dev/null || true
e2e_wait_exit 30
wait "$sampler" 2>/dev/null || true

printf '| measurement | build | result | baseline | ratio | target |\n|---|---|---|---|---|---|\n'
printf '| installer.exe peak resident memory, first page shown and idle | wine | %s MiB | %s MiB (minimal window) | %sx | ≤ 30 MiB |\n' \
  "$(mib_of "$first_hwm")" "$(mib_of "$minimal_hwm")" "$(awk -v a="$first_hwm" -v b="$minimal_hwm" 'BEGIN { printf "%.2f", a / b }')"
printf '| of which private (largest RssAnon) | wine | %s MiB | %s MiB (minimal window) | — | ≤ 8 MiB |\n' \
  "$(mib_of "$first_anon")" "$(mib_of "$minimal_anon")"
printf '| installer.exe peak resident memory, custom-install page shown too | wine | %s MiB (private %s MiB) | — | — | ≤ 30 MiB |\n' \
  "$(mib_of "$custom_hwm")" "$(mib_of "$custom_anon")"

# The skin's own figures: the archive's open and the frame decodes, in the Windows build.
skin_bench=$e2e_win32/bench/idle_memory/zv-skin-bench.exe
if [ -f "$skin_bench" ]; then
  wine "$skin_bench" "Z:$e2e_win32/installer/skin/skin.7z" 20 2>/dev/null | tr -d '\r' | sed 's/^/    /'
fi
