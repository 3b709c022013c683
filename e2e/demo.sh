#!/usr/bin/env bash
# The demo (./run demo): the whole job as a user sees it. Starts the development server
# with the signed sample package and its collector, puts installer.exe with its settings
# file into out/demo/app, runs it under Wine (code page 936) on a private Xvfb, or on
# the user's display when DISPLAY names one, and drives it: the terms are accepted,
# "立即安装", the progress page, the finish page, "立即体验". Screenshots of every page go
# to out/demo/screens; the report goes to standard output. Exits non-zero, naming the
# step, when anything fails; ends every process it started.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

out=${ZV_DEMO_OUT:-$e2e_src/out/demo}
e2e_begin "$out" user-display

now() { printf '%s' "$EPOCHREALTIME"; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f s", b - a }'; }

e2e_step "starting the development server"
e2e_start_devserver
package_bytes=$(stat -c %s "$e2e_package")
package_md5=$(md5sum "$e2e_package" | cut -d' ' -f1)
# The server paces the download to about four seconds, so the progress page can be
# watched; loopback would otherwise finish it at once.
rate=$((package_bytes / 4))
E2E_DOWNLOAD_URL=$(e2e_redirect_url "rate=$rate")
e2e_write_settings
redirect=$(curl -s -o /dev/null -w '%{redirect_url}' "$(e2e_redirect_url | sed 's/\${ROUTE}/download_silent/')")

install_dir='C:\Program Files\DIDUDOvevav'
install_unix="$(e2e_program_files)/DIDUDOvevav"
downloaded="$install_unix/__Package_VARAruzaz.exe"
# Once whole, the package moves into a folder of its own under ProgramData, where it is
# verified and run; it may stay in the install folder for only a moment.
staged_glob="$WINEPREFIX/drive_c/ProgramData/~KorvelPackage.92482B06FB471E17*/__Package_VARAruzaz.exe"
package_arrived() {
  [ -f "$downloaded" ] && return 0
  compgen -G "$staged_glob" >/dev/null
}

e2e_step "starting installer.exe"
t_start=$(now)
e2e_start_installer
e2e_wait_page 0 quick-install 60
t_shown=$(now)

e2e_step "accepting the terms (they start accepted) and clicking 立即安装"
e2e_press defaultInstallBtn
t_click=$(now)
e2e_wait_page 2 progress 30
sleep 1.5
e2e_next_shot downloading
"$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"

e2e_step "watching the download"
deadline=$((SECONDS + 60))
until package_arrived; do
  [ $SECONDS -lt $deadline ] || e2e_fail "the package did not arrive in $install_dir"
  sleep 0.05
done
t_downloaded=$(now)
sleep 0.4
e2e_next_shot installing
"$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"

e2e_step "waiting for the finish page"
e2e_wait_page 3 finished 90
t_finished=$(now)

e2e_step "clicking 立即体验"
e2e_press openProduceBtn
t_launch=$(now)
e2e_wait_window zelvanpdf.exe '^ZelvanPDF编辑器$' 30
t_product=$(now)
e2e_next_shot product
"$e2e_python" "$e2e_screen_py" grab "$E2E_SHOT_FILE" "$E2E_X,$E2E_Y,$E2E_W,$E2E_H"
product_pid=$(xdotool getwindowpid "$E2E_WID" 2>/dev/null || true)
e2e_wait_exit 30
[ "$E2E_EXIT" = 0 ] || e2e_fail "installer.exe ended with $E2E_EXIT"
t_end=$(now)

e2e_step "collecting the report"
[ ! -e "$downloaded" ] || e2e_fail "the downloaded package was left in $install_dir"
! compgen -G "$staged_glob" >/dev/null || e2e_fail "the package was left in its ProgramData folder"
registry_path=$(e2e_registry InstallPath)
registry_uninstaller=$(e2e_registry UnInstallEp)
[ "$registry_path" = "$install_dir" ] || e2e_fail "the registry names \"$registry_path\" as the installation"
records=$(e2e_records) || e2e_fail "the collector could not be read"
grep -q ' KvEventTask 安装成功' <<<"$records" || e2e_fail "the collector has no record of the installation"

cat <<EOF

ZelvanPDF编辑器 installer, end to end
=====================================
Development server   $E2E_BASE (127.0.0.1 only), collector at $E2E_BASE/sa?project=pc
Download address     $(e2e_redirect_url "rate=$rate")   (\${ROUTE}: download_silent)
  redirected to      $redirect
Package              zv-package.exe, $package_bytes bytes, MD5 $package_md5 (the digest in the address),
                     signed with the build's test certificate; the installer checked both before running it
Installed into       $install_dir
$(cd "$install_unix" && for f in *; do printf '                     %-14s %9s bytes\n' "$f" "$(stat -c %s "$f")"; done)
Registry             HKCU\\Software\\KorvelSoft\\VARAruzaz
                     InstallPath = $registry_path
                     UnInstallEp = $registry_uninstaller
set.ini              $(tr -d '\r' <"$install_unix/set.ini" | iconv -f GBK -t UTF-8 | sed '2,$s/^/                     /')
Product started      yes: ZelvanPDF.exe shows its window "ZelvanPDF编辑器"${product_pid:+ (process $product_pid)}
Pages opened         $(if [ -s "$E2E_WORK/urls.txt" ]; then sed '2,$s/^/                     /' "$E2E_WORK/urls.txt"; else echo "none (the package named no start page; a browser never starts here)"; fi)
Exit code            0
Phases
  start-up           $(seconds "$t_start" "$t_shown")   process start to the quick-install page
  download           $(seconds "$t_click" "$t_downloaded")   click on 立即安装 to the complete package (paced by the server)
  check and install  $(seconds "$t_downloaded" "$t_finished")   digest, signature, the package's run, the finish page
  product start      $(seconds "$t_launch" "$t_product")   click on 立即体验 to the product's window
  whole run          $(seconds "$t_start" "$t_end")
Analytics records    $(wc -l <<<"$records") received by the collector
$(sed 's/^[^ ]* //; s/\t.*//' <<<"$records" |
  awk '!($0 in n) { order[++k] = $0 } { n[$0]++ } END { for (i = 1; i <= k; i++) printf "                     %s: %d\n", order[i], n[order[i]] }')
Screenshots          $E2E_WORK/screens
$(cd "$E2E_WORK/screens" && for f in *.png; do printf '                     %s\n' "$f"; done)
EOF
