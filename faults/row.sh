#!/usr/bin/env bash
# One row of the fault campaign: installer.exe under Wine against the development server
# with one fault, driven as a person would (quick install, then whatever the window
# asks). It watches what the window shows instead of insisting on one outcome, then
# writes what it found to <work>/row.tsv (tab-separated: scenario, what the user saw,
# result, files on disk, registry, collector, the "nothing lost" verdict).
#   faults/row.sh [--shared-session] <row name>       (faults/campaign.sh lists the rows)
# Exit status 0 when nothing was lost and the outcome is the one the fault should lead
# to, 1 when not, 2 for an unknown row; a row that could not run fails otherwise.
# --shared-session keeps the prefix's Wine session and the screen for the next row (the
# form ctest runs, see e2e_begin); without it the row starts and ends its own.
set -euo pipefail
faults_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$faults_dir/../e2e/lib.sh"
. "$faults_dir/observe.sh"
. "$faults_dir/rows.sh"

session=private
if [ "${1:-}" = --shared-session ]; then session=shared-session; shift; fi
row=${1:-}
declare -F "row_$row" >/dev/null || { echo "faults/row.sh: no row \"$row\"" >&2; exit 2; }
# A prefix of its own, so the campaign never meets the end-to-end tests' sessions.
export ZV_E2E_WINEPREFIX=${ZV_FAULTS_WINEPREFIX:-$e2e_win32/wineprefix-faults}
e2e_begin "$e2e_win32/faults/$row" "$session"
faults_row_begin "$row"
"row_$row"
faults_row_write
e2e_log "$row: $F_RESULT; ${F_VERDICT%%;*}"
# e2e_end names no failed step for a row whose checks decided.
faults_row_passed || { E2E_FAILED=1; exit 1; }
