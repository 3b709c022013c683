#!/usr/bin/env bash
# check-imports.sh [--known-dlls-only] <program.exe>...
# Fails when a Win32 program imports a DLL that a bare Windows 7 (or later) does not
# have, at load time or delay-loaded. Such a program runs under Wine, which ships many
# DLLs of its own (zlib1.dll, ucrtbase.dll, the Visual C++ runtimes, d3dx9_*.dll, ...),
# and refuses to start on Windows. Used by the import-table tests and by
# cmake/wine-test.sh before every test program runs.
#
# --known-dlls-only: for a program that runs elevated. Its load-time imports must also be
# Windows 7 KnownDLLs, which the loader maps from the system's own copies; for any other
# name it looks beside the program first, before the program's first line runs. Its
# delay-loaded DLLs are listed, and held to the list of DLLs Windows 7 has.
#
# It also fails on an imported function that Windows 7 SP1 lacks, loaded either way, from
# the list in win8-and-later-imports.txt beside it (IMPORTS_NEWER_LIST names another):
# the loader refuses to start a program with such a load-time import, and a delay-loaded
# one fails on its first call.
# OBJDUMP names the objdump to use (default i686-w64-mingw32-objdump).
set -u
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
here=$(dirname "$0")
delay_imports="$here/pe-delay-imports.py"
newer_list=${IMPORTS_NEWER_LIST:-$here/win8-and-later-imports.txt}
known_only=0
if [ "${1:-}" = "--known-dlls-only" ]; then
  known_only=1
  shift
fi

# The DLLs our programs may import, and why each one is there. Every entry is part of
# Windows 7 and later; anything else would have to be installed beside the program.
allowed=(
  kernel32.dll  # processes, files, threads, the loader: every program
  msvcrt.dll    # the C runtime that mingw-w64 links every program against
  user32.dll    # windows, messages, message boxes
  gdi32.dll     # painting the skin's windows, fonts
  msimg32.dll   # AlphaBlend for the skin's translucent images
  advapi32.dll  # registry, token membership, the random source of the CRT and libcurl
  shell32.dll   # known folders, ShellExecuteW, the command line as arguments
  shlwapi.dll   # path tests and SHDeleteKeyW of the installation code
  ole32.dll     # COM: GUIDs, the network list manager, the URL download service
  urlmon.dll    # URLDownloadToFileW, the system's URL download service
  winhttp.dll   # the user's proxy settings, configuration script and detection
  wintrust.dll  # WinVerifyTrust, the package's code signature check
  netapi32.dll  # NetUserGetInfo: whether the console user is an administrator
  wtsapi32.dll  # WTSQuerySessionInformationW: the console session's user name
  ws2_32.dll    # sockets: libcurl and the test servers
  crypt32.dll   # certificate stores for Schannel, Windows' TLS under libcurl
  bcrypt.dll    # libcurl's random numbers and hashes (CNG, Windows Vista and later)
  secur32.dll   # QueryContextAttributesW: the certificate a TLS connection presented
  version.dll   # GetFileVersionInfoW: reading a program's version resource
)

# Windows 7 SP1's KnownDLLs (HKLM\System\CurrentControlSet\Control\Session Manager\
# KnownDLLs), with ntdll.dll, which the loader always maps from the system. urlmon.dll,
# wininet.dll and iertutil.dll are left off: they come with Internet Explorer, whose
# version on a Windows 7 varies, and a program that imports them delay-loads them.
known_dlls=(
  ntdll.dll kernel32.dll advapi32.dll clbcatq.dll comdlg32.dll difxapi.dll gdi32.dll
  imagehlp.dll imm32.dll lpk.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ole32.dll
  oleaut32.dll psapi.dll sechost.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
  usp10.dll wldap32.dll ws2_32.dll
)

is_allowed() {
  local dll=$1 a
  for a in "${allowed[@]}"; do [ "$a" = "$dll" ] && return 0; done
  return 1
}

is_known() {
  local dll=$1 a
  for a in "${known_dlls[@]}"; do [ "$a" = "$dll" ] && return 0; done
  return 1
}

# "<dll> <function>" (the DLL in lower case) -> the Windows version that added it.
declare -A newer=()
load_newer() {
  local line dll="" name version rest
  [ -r "$newer_list" ] || { echo "check-imports.sh: cannot read $newer_list" >&2; exit 2; }
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    read -r name version rest <<<"$line" || true
    [ -n "${name:-}" ] || continue
    if [[ $name =~ ^\[(.+)\]$ ]]; then
      dll=${BASH_REMATCH[1],,}
    elif [ -z "$dll" ] || [ -z "${version:-}" ] || [ -n "${rest:-}" ]; then
      echo "check-imports.sh: $newer_list: not \"<function> <version>\" under a [dll]: $line" >&2
      exit 2
    else
      newer["$dll $name"]=$version
    fi
  done <"$newer_list"
  [ ${#newer[@]} -gt 0 ] || { echo "check-imports.sh: $newer_list lists no functions" >&2; exit 2; }
}

# Reads "<dll> <function>" lines; reports each function on the list. $1: the program,
# $2: how it is imported ("imports" or "delay-loads").
check_functions() {
  local prog=$1 how=$2 dll name found=0
  while read -r dll name; do
    [ -n "${name:-}" ] || continue
    dll=${dll,,}
    if [ -n "${newer["$dll $name"]:-}" ]; then
      echo "$prog: $how $name from $dll, which Windows ${newer["$dll $name"]} added (Windows 7 lacks it)"
      found=1
    fi
  done
  return $found
}

# objdump -p's import tables as "<dll> <function>" lines.
load_time_functions() {
  awk '
    /^[ \t]*DLL Name: / { sub(/^[ \t]*DLL Name: /, ""); sub(/\r$/, ""); dll = $0; next }
    /^[ \t]*$/ { dll = ""; next }
    dll != "" && /^[ \t]*[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+[^ \t]+/ { print dll, $3 }
  '
}

[ $# -gt 0 ] || { echo "usage: check-imports.sh <program.exe>..." >&2; exit 2; }
load_newer
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
rc=0
for prog in "$@"; do
  if ! out=$("$objdump" -p "$prog" 2>&1); then
    echo "$prog: cannot read the import table: $out"
    rc=1
    continue
  fi
  mapfile -t dlls < <(printf '%s\n' "$out" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | tr 'A-Z' 'a-z')
  # Every Win32 program imports kernel32.dll: no names at all means objdump's output
  # was not understood, which must not pass as "nothing foreign".
  if [ "${#dlls[@]}" -eq 0 ]; then
    echo "$prog: no imported DLLs found"
    rc=1
    continue
  fi
  for dll in "${dlls[@]}"; do
    if ! is_allowed "$dll"; then
      echo "$prog: imports $dll, which Windows does not provide"
      rc=1
    elif [ $known_only = 1 ] && ! is_known "$dll"; then
      echo "$prog: imports $dll at load time, which is not a Windows 7 KnownDLL"
      rc=1
    fi
  done
  check_functions "$prog" imports < <(printf '%s\n' "$out" | load_time_functions) || rc=1
  # Exit 1: an entry that points nowhere, named on stderr; the names still count.
  delayed=$(python3 "$delay_imports" --functions "$prog" 2>"$errors")
  case $? in
    0) ;;
    1) cat "$errors"; rc=1 ;;
    *) echo "$prog: cannot read the delay-load descriptors: $(cat "$errors")"; rc=1; continue ;;
  esac
  check_functions "$prog" delay-loads <<<"$delayed" || rc=1
  mapfile -t dlls < <(printf '%s\n' "$delayed" | sed '/^$/d' | cut -d' ' -f1 | tr 'A-Z' 'a-z' | awk '!seen[$0]++')
  for dll in "${dlls[@]}"; do
    if ! is_allowed "$dll"; then
      echo "$prog: delay-loads $dll, which Windows does not provide"
      rc=1
    elif [ $known_only = 1 ]; then
      echo "$prog: delay-loads $dll"
    fi
  done
done
exit $rc
