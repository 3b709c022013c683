# The rows of the fault campaign, sourced by faults/row.sh. Each sets up one fault,
# runs the quick install as a user would, states its "nothing lost" rule (F_RULE) and
# settles with the outcome the fault should lead to.

package_bytes=$(stat -c %s "$e2e_package")
F_SETTINGS=()  # further lines of the settings file
percent_of_package() { echo $((package_bytes * $1 / 100)); }

# The rules faults_settle checks, named in the row by the outcome it met: no partial
# target, no part files after the installer ended, no program of the job left running,
# a success only with the whole installation and its registry record, a failure
# without one, and the outcome's record at the collector.
rule_common="no partial target or part file, nothing left running"
rule_success="$rule_common; installed whole with its registry record; 安装成功 at the collector"
rule_download_fail="$rule_common; no registry record; 下载失败原因 at the collector"
rule_install_fail="$rule_common; no registry record; 安装失败原因 at the collector"

# download_row <expected outcome> <watch timeout s> <devserver options...> [-- query]
# The sample package with server-wide faults (the options) and per-request faults (the
# query on the download address, which the redirect passes on to the package).
download_row() {
  local expected=$1 timeout=$2 options=() query=""
  shift 2
  while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then query=$2; shift 2; continue; fi
    options+=("$1"); shift
  done
  e2e_start_devserver "${options[@]}"
  E2E_DOWNLOAD_URL=$(e2e_redirect_url "$query") e2e_write_settings "${F_SETTINGS[@]}"
  faults_install_run "$timeout"
  faults_settle "$expected"
}

# A connection that drops once: the next attempt resumes the part file.
dropped_at() { download_row success 120 --close-after "$(percent_of_package "$1")" --faulty-requests 1; }

row_baseline() { download_row success 90; }
row_drop_10() { dropped_at 10; }
row_drop_50() { dropped_at 50; }
row_drop_90() { dropped_at 90; }
# Silence longer than the low-speed limit (30 s) ends the attempt; the next resumes.
row_stall() {
  download_row success 150 --stall-after "$(percent_of_package 40)" --stall-ms 45000 --faulty-requests 1
}
# The first request for the package is the size query; it alone answers 500.
row_size_query_500() { download_row success 90 --status 500 --faulty-requests 1; }
row_not_found() { download_row download-fail 120 -- status=404; }
# The connection drops half-way and the server answers the resume with the whole body.
row_ignored_range() {
  download_row success 120 --close-after "$(percent_of_package 50)" --faulty-requests 1 -- ignore_range=1
}
row_wrong_digest() { download_row download-fail 180 -- wrong_digest=1; }
# The first transfer drops at 30 %; the resume answers without a Content-Length and its
# connection closes cleanly 30 % further on: only the size the head request announced
# tells the client that the body is short.
row_short_body() {
  download_row success 120 --close-after "$(percent_of_package 30)" --faulty-requests 2 -- range_framing=close
}
# No length anywhere, the size query included: the client cannot know the size it needs.
row_no_length() { download_row download-fail 120 -- framing=close; }
# The same two faults for the ranged downloader (DownloadType 3).
row_drop_50_ranged() { F_SETTINGS=(DownloadType=3); dropped_at 50; }
row_ignored_range_ranged() { F_SETTINGS=(DownloadType=3); row_ignored_range; }
row_redirect_loop() { download_row download-fail 120 -- hops=40; }
row_slow_link() { download_row success 180 --rate 262144; }

# ---------------------------------------------------------------------------------------
# Packages that must not run, and packages that misbehave

package_row() {  # expected outcome, package file
  E2E_PACKAGE=$2 F_SERVED=$2
  # A refused package stays where it was downloaded; only its bytes matter.
  F_TARGET_RULE=whole-allowed
  download_row "$1" 120
}
row_unsigned() { package_row install-fail "$e2e_win32/tools/package/zv-package-unsigned.exe"; }
row_other_signer() { package_row install-fail "$e2e_win32/tools/package/zv-package-other-signer.exe"; }
# One byte in the middle of the signed package changed.
row_tampered() {
  local copy="$E2E_WORK/zv-package-tampered.exe" at=$((package_bytes / 2)) byte
  cp "$e2e_package" "$copy"
  byte=$(od -An -tu1 -j "$at" -N1 "$copy" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$copy" bs=1 seek="$at" conv=notrunc status=none
  package_row install-fail "$copy"
}

# A package script beside the package (the installation folder) replaces its work.
scripted_package() {
  mkdir -p "$F_DIR_UNIX"
  printf '%s\n' "$@" >"$F_DIR_UNIX/package-script.txt"
}
# Without a terminal status the package's exit code decides: an access violation, and a
# code that is no success (only 0, 3010 and 1641 are), are the package's failure.
row_package_crash() {
  scripted_package "print Encode=UTF8" "print Progress=0.3" "crash"
  download_row install-fail 120
}
row_package_silent() {
  scripted_package "exit 5"
  download_row install-fail 120
}

# ---------------------------------------------------------------------------------------
# The user closes the window while the job runs: the progress page allows no close, so
# the job must go on to its end as if nothing had been asked.

try_to_close() {  # what the user is in the middle of
  faults_window '^ZelvanPDF编辑器$' || return 0
  e2e_click 300 120
  e2e_key alt+F4
  e2e_press closebtn
  sleep 1
  faults_page "close-during-$1"
  if faults_window '^消息框$'; then saw "a dialog after closing during the $1"
  elif [ "$F_SEEN" = page2 ]; then saw "closing during the $1: no effect, page 2 stays"
  else saw "closing during the $1: $F_SEEN"; fi
}
close_during_download() { try_to_close download; }
close_during_install() {
  local i
  for i in $(seq 1 100); do
    pgrep -f '__Package_VARAruzaz\.exe' >/dev/null && break
    sleep 0.1
  done
  try_to_close installation
}
row_close_download() {
  e2e_start_devserver --rate 262144
  e2e_write_settings
  faults_install_run 120 close_during_download
  faults_settle success
}
row_close_install() {
  e2e_start_devserver
  scripted_package "print Encode=UTF8" "print Progress=0.5" "sleep 4000" "run"
  e2e_write_settings
  faults_install_run 120 close_during_install
  faults_settle success
}

# ---------------------------------------------------------------------------------------
# The collector fails during a whole run; the next run, with the collector back, must
# deliver what the first could not. Records are counted at the collector.

run1_records=("KvEventClick 立即安装" "KvEventView 安装中" "KvEventTask 下载器启动" "KvEventTask 开始下载大包"
  "KvEventTask 大包下载完毕" "KvEventTask 安装成功")

staging_file() { printf '%s/AppData/Local/KVLocal/VARAruzaz.downloader/collect_sdk_staging.txt' "$(e2e_user_dir)"; }
staged_lines() {
  local n
  n=$(grep -c . "$(staging_file)" 2>/dev/null) || true
  echo "${n:-0}"
}

# A new run on a machine that keeps its analytics data; the installation itself is
# removed, so page 0 shows.
fresh_installation() {
  wine reg delete 'HKCU\Software\KorvelSoft' /f >/dev/null 2>&1 || true
  rm -rf "$F_DIR_UNIX"
  E2E_DOWNLOAD_URL="" e2e_write_settings
}

# after_failed_post <records after the first run>: the second run only looks and quits;
# the third installs. Every record of the first run must be at the collector after the
# third, exactly once beside the third run's own.
after_failed_post() {
  local before=$1 want n missing=() twice=()
  fresh_installation
  e2e_start_installer
  if faults_wait_page 0 60 && faults_user_quits; then saw "run 2: page 0, user quit (exit $E2E_EXIT)"
  else saw "run 2 did not go as asked"; faults_kill_installer; fi
  faults_records
  local second="$F_RECORDS, $(staged_lines) staged"
  fresh_installation
  saw "run 3 (collector up):"
  faults_install_run 90
  faults_records
  for want in "${run1_records[@]}"; do
    n=$(grep -cF -- " $want" <<<"$F_RECORD_LINES" || true)
    [ "$n" -ge 2 ] || missing+=("${want#* }")
    [ "$n" -gt 2 ] && twice+=("${want#* } x$n")
  done
  [ ${#missing[@]} -eq 0 ] || lost "first run's records never arrived: ${missing[*]}"
  [ ${#twice[@]} -eq 0 ] || note "delivered more than once: ${twice[*]}"
  F_RECORDS="after run 1: $before; after run 2: $second; after run 3: $F_RECORDS, $(staged_lines) staged"
}

# The first run's outcome record is judged after the second run.
forget_lost() {
  local kept=() l
  for l in "${F_LOST[@]}"; do [ "$l" = "$1" ] || kept+=("$l"); done
  F_LOST=("${kept[@]}")
}

row_collector_down() {
  e2e_start_devserver
  local dead
  dead=$("$e2e_python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  E2E_DOWNLOAD_URL=$(e2e_redirect_url) E2E_BASE="http://127.0.0.1:$dead" e2e_write_settings
  F_RULE_EXTRA="every record of run 1 at the collector after the next runs, once"
  saw "run 1 (collector down):"
  faults_install_run 90
  # The installation is checked with its outcome record coming later.
  faults_settle success
  forget_lost "no 安装成功 record at the collector"
  local before=$F_RECORDS files=$F_FILES reg=$F_REG
  after_failed_post "$before"
  F_FILES=$files F_REG=$reg
}

row_collector_500() {
  e2e_start_devserver
  curl -s --max-time 10 -d '' "$E2E_BASE/sa/control?status=500" >/dev/null
  e2e_write_settings
  F_RULE_EXTRA="every record of run 1 at the collector after the next runs, once"
  saw "run 1 (collector answers 500):"
  faults_install_run 90
  faults_settle success
  forget_lost "no 安装成功 record at the collector"
  local before=$F_RECORDS files=$F_FILES reg=$F_REG
  curl -s --max-time 10 -d '' "$E2E_BASE/sa/control?status=0" >/dev/null
  after_failed_post "$before"
  F_FILES=$files F_REG=$reg
}
