#!/usr/bin/env bash
# The user's wait for a whole installation under Wine: from the click on the install
# button to the finished page on the screen, for a signed package of 16, 128 and 512 MiB
# (the sample package with a payload of that size, which it extracts), on loopback
# without a limit and at 50 MB/s with one connection, and at 20 MB/s per connection with
# two. Beside each installation, in the same run and the same Windows build: the same
# file downloaded by a tuned plain libcurl transfer (bench/download's baseline; fastest of
# three without a limit), and the signature check on its own (zv-verify-bench, fastest of
# three). The installations run once each.
#
# The real installer.exe is driven as a person would (e2e/lib.sh). Where the time goes
# comes from the log lines of the installer and the package (debugger output, which Wine
# prints with WINEDEBUG=warn+seh; each line carries its local time in milliseconds),
# matched by breakdown.py.
#
# Usage: bench/install/run.sh <repo root>. Prints two tables. ZV_BENCH_INSTALL_SIZES
# (default "16 128 512") chooses the sizes in MiB.
set -euo pipefail
top=${1:?repo root}
. "$top/e2e/lib.sh"
here=$top/bench/install
sizes=${ZV_BENCH_INSTALL_SIZES:-16 128 512}
download_bench=$e2e_win32/bench/download/download_bench.exe
verify_bench=$e2e_win32/bench/install/zv-verify-bench.exe
for f in "$download_bench" "$verify_bench"; do
  [ -f "$f" ] || e2e_fail "missing $f (./run build)"
done

e2e_begin "$top/out/bench/install"
# The packages and their copies (up to 1.5 GiB) go when the run ends.
# set +e: with -e the status handed on to e2e_end would end the trap before it.
trap 'rc=$?; set +e; rm -f "$E2E_WORK"/package-*.exe "$E2E_WORK"/dl-*; (exit $rc); e2e_end' EXIT

now() { date +%s.%N; }

# The finished page is there once it shows, while its check mark (34 frames, in the
# rectangle below) still plays: its picture without that rectangle marks the end.
E2E_FINISH_MARK_RECT="174,129,70,70"
( flock 9; e2e_reference page3-shown "$E2E_FINISH_MARK_RECT" mainWnd.xml -page=3 ) 9>"$E2E_REFS.lock" ||
  e2e_fail "no picture of the finished page"
wait_finished() {
  e2e_main_window 30
  local refs
  mapfile -t refs < <(e2e_refs_pages)
  e2e_wait_screen "$1" page3-shown 600 "${refs[@]}" "page3-shown=$E2E_REFS/page3-shown.png"
}

# plain <url> <rounds>: seconds of the fastest of that many tuned plain libcurl downloads.
plain() {
  local best="" line s i target
  target=$(e2e_winpath "$E2E_WORK/dl-plain")
  for i in $(seq 1 "$2"); do
    line=$(wine "$download_bench" tuned "$1" "$target" 2>/dev/null | tr -d '\r')
    case "$line" in *result=ok*) ;; *) e2e_fail "the plain download of $1 failed: $line" ;; esac
    s=${line#seconds=}; s=${s%% *}
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$s; fi
  done
  rm -f "$E2E_WORK/dl-plain"
  echo "$best"
}

# verify <file>: seconds of the signature check alone, fastest of three.
verify() {
  local best="" line s i
  for i in 1 2 3; do
    line=$(wine "$verify_bench" "$(e2e_winpath "$1")" 2>/dev/null | tr -d '\r')
    case "$line" in *result=accepted*) ;; *) e2e_fail "the signature check of $1 failed: $line" ;; esac
    s=${line#seconds=}; s=${s%% *}
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$s; fi
  done
  echo "$best"
}

# install_once <label> <size MiB> <query> [settings...]: one whole installation; its
# breakdown's fields (breakdown.py) go to breakdown-<label>.txt.
install_once() {
  local label=$1 mib=$2 query=$3
  shift 3
  E2E_DOWNLOAD_URL=$(e2e_redirect_url "$query")
  e2e_write_settings "$@"
  : >"$E2E_WORK/installer.out"
  WINEDEBUG=warn+seh e2e_start_installer
  e2e_wait_page 0 "quick-install-$label" 60
  local clicked seen
  clicked=$(now)
  e2e_press defaultInstallBtn
  wait_finished "finished-$label"
  seen=$(now)
  e2e_press openProduceBtn
  e2e_wait_exit 60
  [ "$E2E_EXIT" = 0 ] || e2e_fail "installer.exe ended with $E2E_EXIT"
  # The payload is the package less the program and its signature.
  local installed least
  installed="$(e2e_program_files)/DIDUDOvevav/payload.bin"
  least=$(( mib * 1048576 - $(stat -c %s "$e2e_win32/tools/package/zv-package-unsigned.exe") - 65536 ))
  [ "$(stat -c %s "$installed" 2>/dev/null || echo 0)" -gt "$least" ] ||
    e2e_fail "the $label installation left no payload of about $mib MiB"
  cp "$E2E_WORK/installer.out" "$E2E_WORK/log-$label.txt"
  "$e2e_python" "$here/breakdown.py" "$E2E_WORK/log-$label.txt" "$clicked" "$seen" >"$E2E_WORK/breakdown-$label.txt" ||
    e2e_fail "no breakdown of the $label installation (see $E2E_WORK/log-$label.txt)"
  # The product the finish page started, and the rest of the session, end here.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  e2e_reset_state
}

ratios=() parts=()
sec() { if [ "$1" = - ]; then echo "—"; else awk -v s="$1" 'BEGIN{printf "%.2f s", s}'; fi; }
for mib in $sizes; do
  package="$E2E_WORK/package-$mib.exe"
  e2e_step "a signed $mib MiB package"
  "$top/tools/package/make-sized-package.sh" "$e2e_win32" "$mib" "$package" ||
    e2e_fail "the $mib MiB package could not be made"
  E2E_PACKAGE=$package
  unset E2E_PORT
  e2e_start_devserver
  alone=$(verify "$package")
  for link in unlimited 50 multi20; do
    case $link in
      unlimited) query="" settings=(DownloadType=1) name="loopback, unlimited" ;;
      50) query="rate=50000000" settings=(DownloadType=1) name="50 MB/s" ;;
      multi20) query="rate=20000000" settings=(DownloadType=3) name="20 MB/s per connection, two connections" ;;
    esac
    e2e_step "$mib MiB, $name: plain libcurl"
    # A rate-limited transfer varies little: one round is enough there.
    base=$(plain "$E2E_BASE/pkg/x/zv-package.exe${query:+?$query}" "$([ -z "$query" ] && echo 3 || echo 1)")
    e2e_step "$mib MiB, $name: a whole installation"
    install_once "$mib-$link" "$mib" "$query" "${settings[@]}"
    read -r total check request size transfer join digest package files finish <"$E2E_WORK/breakdown-$mib-$link.txt"
    e2e_log "$mib MiB, $name: plain $base s, installation $total s, signature check $check s ($alone s alone)"
    # In the run, the check's interval also holds the start of the package's process.
    rest=$(awk -v t="$total" -v c="$alone" 'BEGIN{print t-c}')
    ratio=$(awk -v r="$rest" -v b="$base" 'BEGIN{printf "%.2fx", r/b}')
    ratios+=("$(printf '| %s MiB | %s | %s | %s | %s (%s in the run) | %s | %s |' "$mib" "$name" "$(sec "$base")" \
      "$(sec "$total")" "$(sec "$alone")" "$(sec "$check")" "$(sec "$rest")" "$ratio")")
    parts+=("$(printf '| %s MiB | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |' "$mib" "$name" \
      "$(sec "$request")" "$(sec "$size")" "$(sec "$transfer")" "$(sec "$join")" "$(sec "$digest")" "$(sec "$check")" \
      "$(sec "$package")" "$(sec "$files")" "$(sec "$finish")" "$(sec "$total")")")
  done
  e2e_stop_devserver
  rm -f "$package"
done

echo "| package | link | plain libcurl download | whole installation | signature check alone | all but the check | ratio (target ≤ 1.1x) |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${ratios[@]}"
echo
echo "| package | link | request | size query | transfer | join | digest | signature check, package start | package run | files | finish page | total |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${parts[@]}"
