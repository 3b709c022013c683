; The start-up and memory peer: a web installer as NSIS makes one, with a Simplified
; Chinese welcome page, a download of the package with NSISdl and a run of it with
; ExecWait. Built at bench time by run.sh (makensis -DPACKAGE_URL=... -DOUT=...); never
; shipped.
Unicode true
SetCompressor /SOLID lzma
!ifdef PLUGINS
  !addplugindir /x86-unicode "${PLUGINS}"
!endif
!include "MUI2.nsh"

Name "ZelvanPDF编辑器"
Caption "ZelvanPDF编辑器 安装"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES\DIDUDOvevav"
RequestExecutionLevel admin
; Closes on its own when the package has run, so the bench can wait for the process.
AutoCloseWindow true

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Download"
  NSISdl::download "${PACKAGE_URL}" "$TEMP\zv-package.exe"
  Pop $0
  StrCmp $0 "success" run
  ; A failure ends the process with its own code rather than leaving the page open.
  SetErrorLevel 2
  Quit
run:
  ExecWait '"$TEMP\zv-package.exe" /S -console=show -version=1.0.0 -adminact=false -authorizationact=false -dsc=false -ssc=false -instdir="$INSTDIR" /D=$INSTDIR' $1
  Delete "$TEMP\zv-package.exe"
  StrCmp $1 "0" +3
  SetErrorLevel 3
  Quit
SectionEnd
