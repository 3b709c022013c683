# What a campaign row sees and finds, sourced by faults/row.sh after e2e/lib.sh. Unlike
# the end-to-end checks these never fail the run: a row records what happened, and
# its "nothing lost" rules decide the verdict.

faults_look="$(dirname "${BASH_SOURCE[0]}")/look.py"
F_DIR_UNIX=""
F_TARGET=""
F_SAW=()
F_NOTES=()
F_LOST=()

faults_row_begin() {
  F_ROW=$1
  F_DIR_UNIX="$(e2e_program_files)/DIDUDOvevav"
  F_TARGET="$F_DIR_UNIX/__Package_VARAruzaz.exe"
  F_SERVED=${E2E_PACKAGE:-$e2e_package}
  # The message boxes a failed installation may show, pictured before the installer
  # starts (the viewer's window would cover it).
  e2e_dialog_reference msg-install-failed MessageBox2Wnd.xml "安装失败" 温馨提示
  e2e_dialog_reference msg-package-failed MessageBox2Wnd.xml "安装包安装失败" 温馨提示
}

saw() { F_SAW+=("$*"); e2e_log "saw: $*"; }
note() { F_NOTES+=("$*"); }
lost() { F_LOST+=("$*"); e2e_log "LOST: $*"; }

faults_dialog_refs() {
  local r
  for r in network exit installed msg-install-failed msg-package-failed; do printf '%s\n' "$r=$E2E_REFS/$r.png"; done
}

# faults_window <title regex>: F_WID and F_RECT of the installer's window, or status 1.
faults_window() {
  local wid X Y WIDTH HEIGHT SCREEN WINDOW place
  wid=$(e2e_find_window installer.exe "$1")
  [ -n "$wid" ] || return 1
  place=$(e2e_settled_place "$wid") || return 1
  eval "$place"
  F_WID=$wid
  F_RECT="$X,$Y,$WIDTH,$HEIGHT"
  E2E_X=$X E2E_Y=$Y E2E_W=$WIDTH E2E_H=$HEIGHT
}

# faults_which <label> <looks> <refs...>: F_SEEN, the reference the window found last
# shows; a window that is still painting gets a few looks. Only the last picture of a
# label is kept.
faults_which() {
  local label=$1 looks=$2 i
  shift 2
  for i in $(seq 1 "$looks"); do
    rm -f "$E2E_WORK/screens/"*"-$label.png"
    e2e_next_shot "$label"
    F_SEEN=$("$e2e_python" "$faults_look" which "$F_RECT" "$E2E_SHOT_FILE" "$@") || F_SEEN="unknown"
    [[ $F_SEEN == unknown* ]] || break
    sleep 0.4
  done
}

faults_page() {  # F_SEEN: the page the main window shows, or "unknown ..."
  F_SEEN="no window"
  faults_window '^ZelvanPDF编辑器$' || return 0
  mapfile -t refs < <(e2e_refs_pages)
  faults_which "${1:-page}" 1 "${refs[@]}"
}

# faults_wait_page <page> <timeout s>: status 0 once the main window shows it.
faults_wait_page() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$E2E_INSTALLER_PID" 2>/dev/null || return 1
    faults_page "page$1"
    [ "$F_SEEN" = "page$1" ] && return 0
    sleep 0.3
  done
  return 1
}

# faults_watch <timeout s>: waits for the end of the job as the user meets it. F_OUTCOME
# is "finished", "dialog <name>", "exited" or "timeout".
faults_watch() {
  local deadline=$((SECONDS + $1))
  while :; do
    if ! kill -0 "$E2E_INSTALLER_PID" 2>/dev/null; then F_OUTCOME=exited; return 0; fi
    if faults_window '^消息框$'; then
      mapfile -t refs < <(faults_dialog_refs)
      faults_which dialog 6 "${refs[@]}"
      F_OUTCOME="dialog $F_SEEN"
      return 0
    fi
    faults_page watch
    if [ "$F_SEEN" = page3 ]; then F_OUTCOME=finished; return 0; fi
    if [ $SECONDS -ge $deadline ]; then F_OUTCOME=timeout; return 0; fi
    sleep 0.5
  done
}

# faults_wait_exit <timeout s>: status 1 when the installer still runs after it.
faults_wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$E2E_INSTALLER_PID" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
  E2E_EXIT=0
  wait "$E2E_INSTALLER_PID" 2>/dev/null || E2E_EXIT=$?
  E2E_INSTALLER_PID=""
}

# The user leaves: the title bar's close button, confirmed.
faults_user_quits() {
  faults_window '^ZelvanPDF编辑器$' || return 1
  e2e_press closebtn
  local i
  for i in $(seq 1 50); do faults_window '^消息框$' && break; sleep 0.2; done
  faults_window '^消息框$' || return 1
  e2e_press exit.okBtn
  faults_wait_exit 30
}

# faults_end_run: whatever the window shows at the end of the job, the user takes the
# way out it offers and the installer ends. Records what was seen.
faults_end_run() {
  case $F_OUTCOME in
    finished)
      saw "page 3 安装完成"
      # The finish page closes the window by itself after the package's delays (the
      # sample package asks for 3 s and 5 s); otherwise the user presses its button.
      if faults_wait_exit 20; then saw "window closed by itself (exit $E2E_EXIT)"
      elif faults_window '^ZelvanPDF编辑器$' && e2e_press openProduceBtn && faults_wait_exit 30; then
        saw "user pressed 立即体验 (exit $E2E_EXIT)"
      else saw "finish page stayed"; faults_kill_installer; fi ;;
    dialog*)
      saw "${F_OUTCOME#dialog }"
      faults_window '^消息框$' && e2e_click $((E2E_W - 20)) 14
      if faults_wait_page 0 20; then
        saw "page 0"
        if faults_user_quits; then saw "user quit (exit $E2E_EXIT)"
        else saw "the installer did not close as asked"; faults_kill_installer; fi
      else
        faults_page after-dialog
        saw "no page 0 after the dialog ($F_SEEN)"
        faults_kill_installer
      fi ;;
    exited)
      faults_wait_exit 5 || true
      saw "installer ended by itself (exit $E2E_EXIT)" ;;
    timeout)
      faults_page stuck
      saw "no end of the job in time ($F_SEEN)"
      faults_kill_installer ;;
  esac
}

faults_kill_installer() {
  [ -n "$E2E_INSTALLER_PID" ] || return 0
  kill "$E2E_INSTALLER_PID" 2>/dev/null || true
  faults_wait_exit 10 || true
  note "installer ended by the campaign"
}

# faults_install_run <watch timeout> [action]: the quick install; the action (a
# function) runs once the progress page shows.
faults_install_run() {
  local timeout=$1 action=${2:-}
  e2e_start_installer
  if ! faults_wait_page 0 60; then
    faults_page start
    saw "no page 0 ($F_SEEN)"
    F_OUTCOME=timeout
    faults_kill_installer
    return 0
  fi
  e2e_press defaultInstallBtn
  if [ -n "$action" ]; then
    if faults_wait_page 2 30; then "$action"; else faults_page progress; saw "no progress page ($F_SEEN)"; fi
  fi
  faults_watch "$timeout"
  faults_end_run
}

# ---------------------------------------------------------------------------------------
# What is left

faults_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# F_FILES: the target, the part files and the installation folder as a short text.
faults_files() {
  local parts=() f items=()
  if [ -f "$F_TARGET" ]; then
    if cmp -s "$F_TARGET" "$F_SERVED"; then items+=("target whole")
    else items+=("target PARTIAL $(faults_size "$F_TARGET") of $(faults_size "$F_SERVED") B"); fi
  else
    items+=("no target")
  fi
  for f in "$F_TARGET.part" "$F_TARGET.part.resume" "${F_TARGET}_0" "${F_TARGET}_1"; do
    [ -e "$f" ] && parts+=("${f##*/__Package_VARAruzaz.exe} $(faults_size "$f") B")
  done
  if [ ${#parts[@]} -eq 0 ]; then items+=("no part files"); else items+=("part files: ${parts[*]}"); fi
  F_PRODUCT=()
  for f in ZelvanPDF.exe uninst.ep config.ini set.ini; do [ -f "$F_DIR_UNIX/$f" ] && F_PRODUCT+=("$f"); done
  if [ ! -d "$F_DIR_UNIX" ]; then items+=("no folder")
  elif [ ${#F_PRODUCT[@]} -eq 0 ]; then items+=("folder without product files")
  else items+=("folder: ${F_PRODUCT[*]}"); fi
  F_FILES=$(IFS=';'; echo "${items[*]}" | sed 's/;/; /g')
  F_PARTS=${#parts[@]}
}

# F_RECORDS: the collector's records as "<count>: event name, ..." (task reasons cut).
faults_records() {
  local lines
  if ! lines=$(e2e_records 2>/dev/null); then F_RECORDS="collector unreadable"; F_RECORD_LINES=""; return; fi
  F_RECORD_LINES=$lines
  local n
  n=$(grep -c . <<<"$lines" || true)
  # Names in arrival order; repeats counted, reasons cut to their first characters.
  F_RECORDS="$n: $("$e2e_python" -c '
import sys
seen = {}
for line in sys.stdin.read().splitlines():
    head, _, reason = line.partition("\t")
    name = head.split(" ", 2)[2] if head.count(" ") >= 2 else head
    key = name + ("(" + reason[:18] + "…)" if reason else "")
    seen[key] = seen.get(key, 0) + 1
print(", ".join(k + (" x%d" % n if n > 1 else "") for k, n in seen.items()))
' <<<"$lines")"
}
faults_has_record() { grep -qF -- " $1" <<<"$F_RECORD_LINES"; }

# The prefix's programs still running besides Wine's own services: a program of the
# job (package, uninstaller copy, crash handler, installer) left behind is a fault.
faults_leftovers() {
  e2e_prefix_programs | cut -d' ' -f2- | sort | uniq -c | awk '{ printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1 }'
}

# faults_settle: what is left once the installer has ended, and the rules every row
# shares. $1: the outcome the fault should lead to (success, download-fail,
# install-fail): a row whose outcome differs says so in its result.
faults_settle() {
  local expected=$1 left
  sleep 2  # a package or crash handler the job started has this long to end
  left=$(faults_leftovers)
  [ -z "$left" ] || lost "still running: $left"
  faults_files
  F_REG=$(e2e_registry InstallPath)
  faults_records

  case $F_TARGET_RULE in
    whole-allowed) ;;
    *) [ ! -f "$F_TARGET" ] || cmp -s "$F_TARGET" "$F_SERVED" || lost "a partial target" ;;
  esac
  [ "$F_PARTS" = 0 ] || lost "part files left after the installer ended"

  local outcome=other
  case $F_OUTCOME in
    finished) outcome=success ;;
    dialog\ network) outcome=download-fail ;;
    dialog\ msg-*) outcome=install-fail ;;
  esac
  F_RESULT=$outcome
  case $outcome in
    success) F_RULE=$rule_success ;;
    download-fail) F_RULE=$rule_download_fail ;;
    install-fail) F_RULE=$rule_install_fail ;;
    *) F_RULE=$rule_common ;;
  esac
  [ -z "$F_RULE_EXTRA" ] || F_RULE="$F_RULE; $F_RULE_EXTRA"
  if [ "$outcome" = success ]; then
    [ ${#F_PRODUCT[@]} -eq 4 ] && [ "$F_REG" = 'C:\Program Files\DIDUDOvevav' ] ||
      lost "reported as success without a whole installation"
    faults_has_record "KvEventTask 安装成功" || lost "no 安装成功 record at the collector"
  else
    [ -z "$F_REG" ] || lost "a registry record after a failed installation"
  fi
  case $outcome in
    download-fail) faults_has_record "KvEventTask 下载失败原因" || lost "no 下载失败原因 record at the collector" ;;
    install-fail) faults_has_record "KvEventTask 安装失败原因" || lost "no 安装失败原因 record at the collector" ;;
  esac
  if [ "$outcome" = "$expected" ]; then F_RESULT="$outcome (as it should)"
  else F_RESULT="$outcome, SHOULD BE $expected"; fi
}
F_TARGET_RULE=""
F_RULE_EXTRA=""

# The row passes when nothing was lost and the outcome is the one its fault should
# lead to.
faults_row_passed() { [ ${#F_LOST[@]} -eq 0 ] && [[ $F_RESULT != *"SHOULD BE"* ]]; }

faults_row_write() {
  local saw verdict
  saw=$(IFS='|'; echo "${F_SAW[*]}" | sed 's/|/ → /g')
  if [ ${#F_LOST[@]} -eq 0 ]; then verdict="kept: ${F_RULE:-}"
  else verdict="LOST: $(IFS=';'; echo "${F_LOST[*]}" | sed 's/;/; /g')"; fi
  [ ${#F_NOTES[@]} -eq 0 ] || verdict="$verdict ($(IFS=';'; echo "${F_NOTES[*]}" | sed 's/;/; /g'))"
  F_VERDICT=$verdict
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$F_ROW" "$saw" "$F_RESULT" "$F_FILES" "${F_REG:-none}" "$F_RECORDS" \
    "$verdict" >"$E2E_WORK/row.tsv"
}
