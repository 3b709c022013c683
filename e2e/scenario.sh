#!/usr/bin/env bash
# One end-to-end scenario: installer.exe under Wine (code page 936) on a private Xvfb,
# against the development server and its collector, driven as a person would. Each
# checks what the window shows (pages and dialogs against pictures of the skin, texts
# included), what lands on disk and in the registry, and what the collector received.
#   e2e/scenario.sh <quick_install | custom_install | download_retry | package_failure |
#                    cover_install | second_instance | window_rules | resume_download |
#                    keyboard_only | english_install>
# Screenshots and logs stay in build/win32/e2e/<scenario>/ (<scenario>-dpi<N>/ with E2E_DPI=N).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

scenario=${1:-}

default_dir='C:\Program Files\DIDUDOvevav'
default_dir_unix() { printf '%s/DIDUDOvevav' "$(e2e_program_files)"; }
package_bytes=$(stat -c %s "$e2e_package")

# A package script (tools/package/script.h) in the work folder, as a Windows path.
package_script() {  # file name, lines...
  local file="$E2E_WORK/$1"
  shift
  printf '%s\n' "$@" >"$file"
  e2e_winpath "$file"
}

# The progress page at <percent> (text and bar), as a reference.
progress_reference() {
  main_reference "progress$1" -page=2 "-progress=$1"
}
main_reference() {  # name, viewer options...
  local name=$1
  shift
  ( flock 9; e2e_reference "$name" "" mainWnd.xml "$@" ) 9>"$E2E_REFS.lock" || e2e_fail "no picture of $name"
}
# Pictures are taken before the installer starts: the viewer's window would cover it.
wait_progress() {  # percent, label, timeout
  e2e_main_window 10
  e2e_wait_screen "$2" "progress$1" "$3" "progress$1=$E2E_REFS/progress$1.png@$E2E_PROGRESS_RECT" \
    "progress0=$E2E_REFS/page2.png"
}

# The product the package installed, started from the finish page: its own window.
expect_product_started() {
  e2e_wait_window zelvanpdf.exe '^ZelvanPDF编辑器$' 30
  e2e_next_shot product
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
}

# What a finished installation leaves: the product's files, the registry record,
# set.ini and the shared identity file; the downloaded package is gone.
expect_installed() {  # Windows folder, Unix folder
  local dir=$1 unix=$2 f
  for f in ZelvanPDF.exe uninst.ep config.ini set.ini; do e2e_expect_file "$unix/$f"; done
  e2e_expect_no_file "$unix/__Package_VARAruzaz.exe"
  e2e_expect_equal "InstallPath" "$(e2e_registry InstallPath)" "$dir"
  e2e_expect_equal "UnInstallEp" "$(e2e_registry UnInstallEp)" "$dir\\uninst.ep"
  e2e_expect_equal "set.ini APPStore" "$(e2e_ini "$unix/set.ini" Install APPStore)" installer.exe
  e2e_expect_equal "set.ini AppName" "$(e2e_ini "$unix/set.ini" Install AppName)" VARAruzaz
  [[ $(e2e_ini "$unix/set.ini" Install DeviceID) =~ ^[0-9A-Fa-f]{32}$ ]] || e2e_fail "set.ini has no DeviceID"
  local shared="C:\\users\\$(id -un)\\AppData\\Roaming\\KorvelData\\DIDUDOvevav\\DIVizezodEviduvoru.ini"
  e2e_expect_equal "set.ini DIVizezodEviduvoruIni" "$(e2e_ini "$unix/set.ini" Install DIVizezodEviduvoruIni)" "$shared"
  local stamp
  stamp=$(e2e_ini "$(e2e_user_dir)/AppData/Roaming/KorvelData/DIDUDOvevav/DIVizezodEviduvoru.ini" Init UpdateTime)
  [[ $stamp =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] ||
    e2e_fail "the shared identity file has no UpdateTime (\"$stamp\")"
}

success_records=("KvEventView 安装中" "KvEventTask 下载器启动" "KvEventTask 开始下载大包" "KvEventTask 大包下载完毕"
  "KvEventTask 安装成功")

# ---------------------------------------------------------------------------------------

# Quick install with the terms accepted: the progress page shows the download and the
# installation at known points (the server pauses the download at 55 %, a package
# script holds the installation at its first step), the finish page starts the product,
# whose start also opens the page the package named.
scenario_quick_install() {
  progress_reference 38
  progress_reference 86
  e2e_start_devserver
  local stall=$((package_bytes * 55 / 100)) hold
  hold=$(package_script hold.txt "print Progress=0.55" "sleep 3000" "run")
  E2E_DOWNLOAD_URL=$(e2e_redirect_url "stall_after=$stall&stall_ms=3000")
  e2e_write_settings "InstCmd=-script=\"$hold\" -starturl=$E2E_BASE/help?from=product"

  e2e_step "the quick-install page"
  e2e_start_installer
  e2e_wait_page 0 quick-install 60
  # The window has the layout's size at the screen's DPI (600 x 400 at 96).
  e2e_expect_equal "the window's width" "$E2E_W" "$(e2e_scale 600)"
  e2e_expect_equal "the window's height" "$E2E_H" "$(e2e_scale 400)"
  e2e_press defaultInstallBtn

  # 55 % of the download is 38 % of the bar; the install step 0.55 is 86 %.
  e2e_step "the progress page during the download"
  wait_progress 38 download-38 30
  e2e_step "the progress page during the installation"
  wait_progress 86 install-86 30

  e2e_step "the finish page"
  e2e_wait_page 3 finished 60
  e2e_press openProduceBtn
  e2e_step "the product starts and the installer ends"
  expect_product_started
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0
  # The product and its page start with the user's rights: the desktop's shell started
  # them, as the run's log says.
  local route
  for route in 'ZelvanPDF.exe" through the desktop' 'help?from=product" through the desktop'; do
    grep -aqF "$route's shell (the user's rights)" "$(e2e_user_dir)/Temp/ZelvanPDF_installer.log" ||
      e2e_fail "not started through the desktop's shell: $route"
  done

  e2e_step "what the installation left"
  expect_installed "$default_dir" "$(default_dir_unix)"
  # The prefix's user interface is Simplified Chinese: so is the window, and the product.
  e2e_expect_equal "config.ini Language" "$(e2e_ini "$(default_dir_unix)/config.ini" Install Language)" zh-CN
  grep -qxF "$E2E_BASE/help?from=product" "$E2E_WORK/urls.txt" 2>/dev/null ||
    e2e_fail "the product's page was not opened (pages opened: $(cat "$E2E_WORK/urls.txt" 2>/dev/null))"
  e2e_expect_records "KvEventClick 立即安装" "KvEventClick 立即体验" "${success_records[@]}"
}

# Custom install into a typed folder with Chinese characters and blanks, both check
# boxes cleared. The package served is a spy that records the command line it gets and
# then runs the sample package.
scenario_custom_install() {
  E2E_PACKAGE=$e2e_spy
  e2e_start_devserver
  e2e_write_settings
  local typed='C:\中文 目录\安装 位置'
  local folder="$typed\\DIDUDOvevav"
  local unix="$WINEPREFIX/drive_c/中文 目录/安装 位置/DIDUDOvevav"
  rm -rf "$WINEPREFIX/drive_c/中文 目录"
  main_reference default-folder -page=1 "-dir=$default_dir"
  local boxes quick
  read -r -a boxes <<<"${E2E_AT[createDSCb]}"
  read -r -a quick <<<"${E2E_AT[createQSCb]}"
  E2E_REF_CLICKS="${boxes[0]},${boxes[1]} ${quick[0]},${quick[1]}" main_reference typed-folder -page=1 "-dir=$typed"

  e2e_step "the custom-install page with the default folder"
  e2e_start_installer
  e2e_wait_page 0 quick-install 60
  e2e_press customeBtn
  e2e_wait_page 1 custom-install 30
  e2e_wait_screen default-folder default-folder 10 "default-folder=$E2E_REFS/default-folder.png@$E2E_EDIT_RECT"

  e2e_step "typing the folder and clearing both check boxes"
  e2e_press installDirEdit
  e2e_type "$typed"
  e2e_press createDSCb
  e2e_press createQSCb
  e2e_wait_screen typed-folder typed-folder 10 "typed-folder=$E2E_REFS/typed-folder.png@$E2E_EDIT_RECT" \
    "default-folder=$E2E_REFS/default-folder.png@$E2E_EDIT_RECT"
  e2e_wait_screen boxes-cleared boxes-cleared 10 "boxes-cleared=$E2E_REFS/typed-folder.png@114,240,290,18" \
    "boxes-set=$E2E_REFS/default-folder.png@114,240,290,18"

  e2e_step "installing"
  e2e_press customeInstallBtn
  e2e_wait_page 3 finished 90
  e2e_press openProduceBtn
  expect_product_started
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0

  e2e_step "what the package received and installed"
  local line
  line=$(head -n 1 "$E2E_WORK/package-log.txt" 2>/dev/null) || e2e_fail "the package never ran"
  # The package runs from the installer's own folder under ProgramData, not from where
  # it was downloaded; the language chosen from the prefix's Simplified Chinese user
  # interface goes with it.
  local expected="^\"C:\\\\ProgramData\\\\~KorvelPackage\\.92482B06FB471E17(\\.[0-9]+)?\\\\__Package_VARAruzaz\\.exe\" /S -console=show -version=1\\.0\\.0 -adminact=(true|false) -authorizationact=(true|false) -dsc=false -ssc=false -inslang=\"zh-CN\" -instdir=\"${folder//\\/\\\\}\" /D=${folder//\\/\\\\}\$"
  [[ $line =~ $expected ]] || e2e_fail "the package's command line was: $line"
  expect_installed "$folder" "$unix"
  e2e_expect_records "KvEventClick 自定义安装" "KvEventClick 自定义安装_立即安装" "${success_records[@]}"
}

# A download that fails for good (the server goes away in the middle of it) offers a
# new attempt, which succeeds once the server is back; then the finish page closes the
# installer by itself.
scenario_download_retry() {
  progress_reference 38
  local stall=$((package_bytes * 55 / 100))
  e2e_start_devserver --stall-after "$stall" --stall-ms 120000
  e2e_write_settings

  e2e_step "the download stops half-way"
  e2e_start_installer
  e2e_wait_page 0 quick-install 60
  e2e_press defaultInstallBtn
  wait_progress 38 download-38 30
  e2e_step "the server goes away"
  e2e_stop_devserver
  e2e_wait_dialog network network-tip 60

  e2e_step "the server is back and the user tries again"
  e2e_start_devserver
  e2e_press network.okBtn
  e2e_wait_page 3 finished 90
  e2e_step "the finish page closes the installer by itself"
  e2e_wait_exit 60
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0
  expect_installed "$default_dir" "$(default_dir_unix)"
  e2e_expect_records "${success_records[@]}"
  e2e_expect_reason 下载失败原因 "2.msg=LibCurl；3.缓存磁盘容量="
  e2e_expect_reason 下载失败原因 "4.缓存读写权限=可读"
}

# A package that fails reports its own text (printed in the system's code page, as
# packages do until they switch to UTF-8) in a message box; the window goes back to
# page 0 with nothing recorded, and a second attempt succeeds.
scenario_package_failure() {
  e2e_start_devserver
  e2e_write_settings
  local text="安装文件写入失败"
  local gbk
  gbk=$(printf 'Error=%s\n' "$text" | iconv -f UTF-8 -t GBK | od -An -v -tx1 | tr -d ' \n')
  mkdir -p "$(default_dir_unix)"
  printf '%s\n' "print Progress=0.55" "sleep 500" "hex $gbk" "exit 1" >"$(default_dir_unix)/package-script.txt"
  e2e_dialog_reference install-failed MessageBox2Wnd.xml "$text" 温馨提示

  e2e_step "the package fails"
  e2e_start_installer
  e2e_wait_page 0 quick-install 60
  e2e_press defaultInstallBtn
  e2e_wait_dialog install-failed install-failed 90
  e2e_press box.closebtn
  e2e_wait_page 0 back-to-start 30
  e2e_expect_no_file "$(default_dir_unix)/__Package_VARAruzaz.exe"
  e2e_expect_equal "InstallPath after the failure" "$(e2e_registry InstallPath)" ""

  e2e_step "the second attempt"
  rm "$(default_dir_unix)/package-script.txt"
  e2e_main_window
  e2e_press defaultInstallBtn
  e2e_wait_page 3 finished 90
  e2e_press openProduceBtn
  expect_product_started
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0
  expect_installed "$default_dir" "$(default_dir_unix)"
  e2e_expect_reason 安装失败原因 "2.msg=$text"
  e2e_expect_records "${success_records[@]}"
}

# An earlier installation (registry record, folder, uninstaller) is found at start; the
# user installs over it: its uninstaller runs from a copy in the temporary folder and
# removes it, then the new installation takes its place.
scenario_cover_install() {
  e2e_start_devserver
  e2e_write_settings
  local old
  old=$(default_dir_unix)
  mkdir -p "$old"
  cp "$e2e_win32/tools/package/zv-product.exe" "$old/ZelvanPDF.exe"
  cp "$e2e_uninstaller" "$old/uninst.ep"
  printf '[Install]\r\nLanguage=zh-CN\r\n' >"$old/config.ini"
  printf '[Install]\r\nDeviceID=00000000000000000000000000000000\r\n[Earlier]\r\nInstalled=yes\r\n' >"$old/set.ini"
  wine reg add 'HKCU\Software\KorvelSoft\VARAruzaz' /v InstallPath /t REG_SZ /d "$default_dir" /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\KorvelSoft\VARAruzaz' /v UnInstallEp /t REG_SZ /d "$default_dir\\uninst.ep" /f \
    >/dev/null 2>&1

  e2e_step "the earlier installation is found"
  e2e_start_installer
  e2e_wait_dialog installed installed-path-tip 60
  e2e_press installed.okBtn
  e2e_step "installing over it"
  e2e_wait_page 3 finished 90
  e2e_press openProduceBtn
  expect_product_started
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0

  e2e_step "the earlier installation was removed first"
  e2e_expect_file "$(e2e_user_dir)/Temp/~KorvelTemp.92482B06FB471E17/DIDUDOvevav_un_asa.exe"
  e2e_expect_equal "the earlier set.ini's own section" "$(e2e_ini "$old/set.ini" Earlier Installed)" ""
  [ "$(e2e_ini "$old/set.ini" Install DeviceID)" != 00000000000000000000000000000000 ] ||
    e2e_fail "set.ini still has the earlier DeviceID"
  expect_installed "$default_dir" "$old"
  e2e_expect_records "${success_records[@]}"
}

# A second installer started while one runs ends at once with -1 and shows nothing;
# once the first has gone (asked to close and confirmed) a new one starts, and a close
# from the system on page 0 needs no confirmation.
scenario_second_instance() {
  e2e_start_devserver
  e2e_write_settings

  e2e_step "the first installer"
  e2e_start_installer
  e2e_wait_page 0 first-instance 60
  local first=$E2E_INSTALLER_PID

  e2e_step "a second installer while the first runs"
  e2e_start_installer
  local second=$E2E_INSTALLER_PID
  E2E_INSTALLER_PID=$first
  e2e_wait_exit 30 "$second"
  e2e_expect_equal "the second installer's exit code" "$E2E_EXIT" 255
  local windows
  windows=$(e2e_find_windows installer.exe '^ZelvanPDF编辑器$' | wc -l)
  e2e_expect_equal "main windows on the screen" "$windows" 1
  kill -0 "$first" 2>/dev/null || e2e_fail "the first installer ended"

  e2e_step "closing the first from its title bar, confirmed"
  e2e_main_window
  e2e_press closebtn
  e2e_wait_dialog exit exit-question 30
  e2e_press exit.okBtn
  e2e_wait_exit 30 "$first"
  e2e_expect_equal "the first installer's exit code" "$E2E_EXIT" 0

  e2e_step "a new installer after the first has gone, closed by the system"
  e2e_start_installer
  e2e_wait_page 0 third-instance 60
  e2e_key alt+F4
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0
}

# Escape does nothing, in the main window and in a dialog; the title bar's close
# button asks first; while the progress page shows the window cannot be closed; on
# the finish page the system's close works (so the keys did reach the window).
scenario_window_rules() {
  progress_reference 86
  e2e_start_devserver
  local hold
  hold=$(package_script hold.txt "print Progress=0.55" "sleep 4000" "run")
  e2e_write_settings "InstCmd=-script=\"$hold\""

  e2e_step "Escape on page 0"
  e2e_start_installer
  e2e_wait_page 0 quick-install 60
  e2e_click 300 120  # a click on the window's background makes it the active window
  e2e_key Escape
  sleep 1
  e2e_check "a dialog opened after Escape" e2e_no_dialog
  e2e_wait_page 0 after-escape 5

  e2e_step "the title bar's close button asks; Escape and the system close leave the question"
  e2e_press closebtn
  e2e_wait_dialog exit exit-question 30
  e2e_key Escape
  sleep 1
  e2e_wait_dialog exit exit-question-after-escape 5
  e2e_press exit.cancelBtn
  e2e_wait_page 0 stayed 30
  e2e_check "the exit question stayed" e2e_no_dialog
  e2e_press closebtn
  e2e_wait_dialog exit exit-question-again 30
  e2e_key alt+F4
  e2e_wait_page 0 stayed-again 30
  e2e_check "the exit question stayed" e2e_no_dialog

  e2e_step "no way out of the progress page"
  e2e_press defaultInstallBtn
  wait_progress 86 installing 60
  e2e_key alt+F4
  e2e_press closebtn  # hidden on this page
  sleep 1
  e2e_check "a dialog opened on the progress page" e2e_no_dialog
  wait_progress 86 still-installing 5
  kill -0 "$E2E_INSTALLER_PID" 2>/dev/null || e2e_fail "the installer ended on the progress page"

  e2e_step "the system's close on the finish page"
  e2e_wait_page 3 finished 60
  e2e_key alt+F4
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0
  e2e_expect_equal "the product started" "$(e2e_find_window zelvanpdf.exe '^ZelvanPDF编辑器$')" ""
}

# A large package, the download paced by the server, and the installer killed half-way
# (the program ends without a word, as when the system ends it): the next run for the same
# package asks the server only for the rest, naming the version it holds, and installs.
# Then the package on the server changes between a killed run and the next: that run
# starts over from byte 0 and installs the new package. The server's request log shows
# what each run asked for.
scenario_resume_download() {
  local unsigned="$e2e_win32/tools/package/zv-package-unsigned.exe" signing="$e2e_win32/tools/package/signing"
  local package="$E2E_WORK/large-package.exe" log="$E2E_WORK/requests.log"
  local part="$(default_dir_unix)/__Package_VARAruzaz.exe.part"
  # make_package <MiB>: the sample package with a payload to that size, signed again; it
  # replaces the served file under a new name, so a transfer still reading the old one
  # goes on undisturbed.
  make_package() {
    cp "$unsigned" "$E2E_WORK/padded.exe"
    truncate -s $(($1 * 1048576 - 16384)) "$E2E_WORK/padded.exe"
    osslsigncode sign -certs "$signing/cert.pem" -key "$signing/key.pem" -n "ZelvanPDF sample" -h sha256 \
      -in "$E2E_WORK/padded.exe" -out "$package.new" >/dev/null || e2e_fail "the $1 MiB package could not be signed"
    mv "$package.new" "$package"
    rm -f "$E2E_WORK/padded.exe"
  }
  # package GET lines of the request log, from line $1 on
  package_gets() { tail -n +"$1" "$log" 2>/dev/null | grep '^GET /pkg/' || true; }
  # kill_halfway: quick install, then the installer is killed once the part file holds
  # a third of the package; KEPT is what it holds then.
  kill_halfway() {
    local size=$1
    e2e_start_installer
    e2e_wait_page 0 "quick-install-$2" 60
    e2e_press defaultInstallBtn
    local deadline=$((SECONDS + 60))
    while [ "$(stat -c %s "$part" 2>/dev/null || echo 0)" -lt $((size / 3)) ]; do
      [ $SECONDS -lt $deadline ] || e2e_fail "the download did not reach a third within 60 s"
      sleep 0.1
    done
    kill -KILL "$E2E_INSTALLER_PID"
    e2e_wait_exit 30
    KEPT=$(stat -c %s "$part" 2>/dev/null || echo 0)
    [ "$KEPT" -gt 0 ] && [ "$KEPT" -lt "$size" ] || e2e_fail "the killed run left $KEPT bytes in the part file"
    e2e_expect_file "$part.resume"
    # The server logs a request once it has given up on it.
    deadline=$((SECONDS + 15))
    while [ "$(package_gets 1 | wc -l)" -lt "$3" ]; do
      [ $SECONDS -lt $deadline ] || e2e_fail "the server did not log the killed run's transfer"
      sleep 0.2
    done
  }
  finish_run() {
    e2e_start_installer
    e2e_wait_page 0 "quick-install-$1" 60
    e2e_press defaultInstallBtn
    e2e_wait_page 3 "finished-$1" 120
    e2e_wait_exit 60
    e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0
    expect_installed "$default_dir" "$(default_dir_unix)"
    e2e_expect_no_file "$part"
    e2e_expect_no_file "$part.resume"
  }

  make_package 40
  local size md5
  size=$(stat -c %s "$package")
  md5=$(md5sum "$package" | cut -c1-32)
  E2E_PACKAGE=$package
  # 4 MiB/s: ten seconds for the whole package
  e2e_start_devserver --rate 4194304 --request-log "$log"
  e2e_write_settings

  e2e_step "the first run is killed during the download"
  kill_halfway "$size" 1 1
  local before
  before=$(($(wc -l <"$log") + 1))
  e2e_log "the killed run left $KEPT of $size bytes"

  e2e_step "the next run fetches only the rest"
  finish_run 2
  local gets
  gets=$(package_gets "$before")
  e2e_expect_equal "the second run's package requests" "$gets" \
    "GET /pkg/$md5/zv-package.exe range=bytes=$KEPT- if-range=\"$md5\" status=206 bytes=$((size - KEPT))"

  e2e_step "a run killed before the package changes on the server"
  e2e_reset_state
  kill_halfway "$size" 3 3
  make_package 41
  local new_size new_md5
  new_size=$(stat -c %s "$package")
  new_md5=$(md5sum "$package" | cut -c1-32)
  curl -s --max-time 10 -X POST -d '' "$E2E_BASE/control/packages/reload" | grep -qF "zv-package.exe $new_md5" ||
    e2e_fail "the server did not take the new package"
  before=$(($(wc -l <"$log") + 1))

  e2e_step "the next run starts over and installs the new package"
  finish_run 4
  gets=$(package_gets "$before")
  e2e_expect_equal "the fourth run's package requests" "$gets" \
    "GET /pkg/$new_md5/zv-package.exe range=- if-range=- status=200 bytes=$new_size"
  e2e_expect_records "${success_records[@]}"
  e2e_log "request log: $log"
}

# The keyboard alone: a quick install, the language chosen in the selector, a custom
# install into a typed folder, the exit question answered and a failure dialog closed,
# each by keys (xdotool key and the typing helper). One click on the window's background first makes it the active window,
# as a user's start of the program would. The pages are told apart by regions that no
# focus mark touches; the focus mark itself is checked on "自定义安装".
kb_wait_page() {  # page, label, timeout, region
  e2e_main_window 30
  e2e_wait_screen "$2" "page$1" "$3" "page0=$E2E_REFS/page0.png@$4" "page1=$E2E_REFS/page1.png@$4" \
    "page2=$E2E_REFS/page2.png@$4" "page3=$E2E_REFS/page3.png@$4"
}
kb_top=0,40,600,110     # the logo's rows: page 0 and page 1 differ here, no control lies there
kb_finished=0,100,600,100
kb_start() {
  e2e_start_installer
  e2e_wait_page 0 quick-install 60
  e2e_click 300 120
}
kb_score() {  # screenshot, reference, region
  "$e2e_python" "$e2e_screen_py" score "$1" "$2" "$3"
}

scenario_keyboard_only() {
  e2e_start_devserver
  e2e_write_settings

  e2e_step "a failure dialog closed by keys"
  local gbk
  gbk=$(printf 'Error=%s\n' "安装文件写入失败" | iconv -f UTF-8 -t GBK | od -An -v -tx1 | tr -d ' \n')
  mkdir -p "$(default_dir_unix)"
  printf '%s\n' "print Progress=0.55" "sleep 500" "hex $gbk" "exit 1" >"$(default_dir_unix)/package-script.txt"
  kb_start
  e2e_key Tab
  sleep 1
  e2e_next_shot focus-on-install
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
  e2e_key Return
  e2e_dialog_window 90
  sleep 1
  e2e_key Tab Return  # its only button: close
  sleep 1
  e2e_check "the failure dialog stayed" e2e_no_dialog
  kb_wait_page 0 back-to-start 30 "$kb_top"
  e2e_key shift+Tab Return
  e2e_wait_dialog exit exit-question-last 30
  e2e_key Tab Return
  e2e_wait_exit 30
  e2e_reset_state

  e2e_step "a quick install by keys, the focus mark on the way"
  kb_start
  e2e_key Tab Tab Tab Tab Tab
  sleep 1
  e2e_next_shot focus-on-custom
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
  local mark rest
  mark=$(kb_score "$E2E_SHOT_FILE" "$E2E_REFS/page0.png" 503,363,87,17)
  rest=$(kb_score "$E2E_SHOT_FILE" "$E2E_REFS/page0.png" 0,40,600,160)
  awk -v m="$mark" 'BEGIN { exit !(m < 0.9) }' || e2e_fail "no focus mark on 自定义安装 (the button matches its picture $mark)"
  awk -v r="$rest" 'BEGIN { exit !(r >= 0.999) }' || e2e_fail "the page changed around the focus mark ($rest)"
  e2e_key shift+Tab shift+Tab shift+Tab shift+Tab Return
  kb_wait_page 3 finished 90 "$kb_finished"
  e2e_key Return  # "立即体验" has the focus
  expect_product_started
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0
  expect_installed "$default_dir" "$(default_dir_unix)"

  e2e_step "the language chosen by keys reaches the package"
  e2e_reset_state
  kb_start
  e2e_key Tab Tab Tab Tab  # the language selector, after the terms' link
  e2e_key alt+Down
  sleep 1
  e2e_next_shot language-list-open
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
  local list
  list=$(kb_score "$E2E_SHOT_FILE" "$E2E_REFS/page0.png" 403,288,84,74)
  awk -v l="$list" 'BEGIN { exit !(l < 0.9) }' || e2e_fail "Alt+Down showed no list above the selector ($list)"
  # Down and Enter in the list take "简体中文"; closed, Down and Up step to "繁體中文"
  # and back. Escape on the window does nothing.
  e2e_key Down Return Down Up Escape
  sleep 1
  kill -0 "$E2E_INSTALLER_PID" 2>/dev/null || e2e_fail "the installer ended after Escape"
  e2e_key shift+Tab shift+Tab shift+Tab Return
  kb_wait_page 3 finished 90 "$kb_finished"
  e2e_key shift+Tab Return  # the title bar's close button: no product this time
  e2e_wait_exit 30
  e2e_expect_equal "config.ini Language" "$(e2e_ini "$(default_dir_unix)/config.ini" Install Language)" zh-CN

  e2e_step "a custom install into a typed folder"
  e2e_reset_state
  local typed='C:\KeyTyped' unix="$WINEPREFIX/drive_c/KeyTyped/DIDUDOvevav"
  rm -rf "$WINEPREFIX/drive_c/KeyTyped"
  E2E_EXTRA_FOLDERS=("$WINEPREFIX/drive_c/KeyTyped")
  kb_start
  e2e_key Tab Tab Tab Tab Tab space
  kb_wait_page 1 custom-install 30 "$kb_top"
  # "立即安装" has the focus; back to the folder field, then a whole new text over all.
  e2e_key shift+Tab shift+Tab shift+Tab shift+Tab
  e2e_type 'C:\Wrong\Place'
  e2e_key ctrl+a
  xdotool type --delay 50 "$typed"
  e2e_key Tab Tab space Tab space Tab
  sleep 1
  e2e_next_shot typed-folder
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
  e2e_key Return
  kb_wait_page 3 finished 90 "$kb_finished"
  e2e_key Return
  expect_product_started
  e2e_wait_exit 30
  expect_installed "$typed\\DIDUDOvevav" "$unix"
  e2e_expect_no_file "$(default_dir_unix)/ZelvanPDF.exe"

  e2e_step "the exit question answered by keys"
  e2e_reset_state
  kb_start
  e2e_key shift+Tab Return  # the last control: the title bar's close button
  e2e_wait_dialog exit exit-question 30
  e2e_key Tab Tab
  sleep 1
  e2e_next_shot focus-on-no
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
  e2e_key Return  # "否"
  sleep 1
  e2e_check "the exit question stayed after 否" e2e_no_dialog
  kill -0 "$E2E_INSTALLER_PID" 2>/dev/null || e2e_fail "the installer ended after 否"
  e2e_main_window 10
  e2e_key Return  # the close button still has the focus
  e2e_wait_dialog exit exit-question-again 30
  e2e_key Tab Return  # "是"
  e2e_wait_exit 30

}

# The installer on an English system (code page 1252, interface language en-US): it
# speaks English without being told, installs, and the package gets the language the
# selector shows.
# The pages are photographed, not compared: the pictures of the skin are Chinese (the
# texts themselves are checked by ui_texts_fit_test).
scenario_english_install() {
  E2E_PACKAGE=$e2e_spy
  e2e_start_devserver
  e2e_write_settings
  e2e_step "the quick-install page in English"
  LANG=C.UTF-8 LC_ALL=C.UTF-8 e2e_start_installer
  e2e_main_window 60
  sleep 2
  e2e_next_shot quick-install-en
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
  e2e_press defaultInstallBtn

  e2e_step "installing"
  local deadline=$((SECONDS + 120))
  until [ -f "$(default_dir_unix)/set.ini" ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the installation did not finish"
    sleep 0.5
  done
  sleep 2
  e2e_main_window 10
  e2e_next_shot finished-en
  "$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
  e2e_press openProduceBtn
  expect_product_started
  e2e_wait_exit 30
  e2e_expect_equal "the installer's exit code" "$E2E_EXIT" 0

  e2e_step "what the package received"
  local line
  line=$(head -n 1 "$E2E_WORK/package-log.txt" 2>/dev/null) || e2e_fail "the package never ran"
  [[ $line == *' -inslang="en-US" '* ]] || e2e_fail "the package got no -inslang=\"en-US\": $line"
  expect_installed "$default_dir" "$(default_dir_unix)"
}

declare -F "scenario_$scenario" >/dev/null || { sed -n '2,8p' "${BASH_SOURCE[0]}" >&2; exit 2; }
work="$e2e_win32/e2e/$scenario"
[ "$E2E_DPI" = 96 ] || work="$work-dpi$E2E_DPI"  # E2E_DPI: a run on a screen of that DPI
e2e_begin "$work"
"scenario_$scenario"
e2e_log "$scenario passed (screenshots in $E2E_WORK/screens)"
