; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: per user, no administrator rights, a Start-menu entry, an uninstaller that leaves the
; user's data (%APPDATA%\Tavrinel) alone. scripts/windows-release runs makensis with VERSION, EXE, ICON, OUTFILE and
; DOCS, the folder of LICENSE.txt and THIRD-PARTY.txt.
Unicode true
; A 64-bit installer for the 64-bit program: it runs where tavrinel.exe runs (and under wine64).
Target amd64-unicode
!include "MUI2.nsh"

Name "Tavrinel 账户本"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tavrinel"
InstallDirRegKey HKCU "Software\Tavrinel" "InstallDir"
SetCompressor /SOLID lzma

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The licence first. The GPL asks nothing of a user who only runs the program, so the page goes on with "下一步",
; not with an "I agree".
!define MUI_LICENSEPAGE_BUTTON "下一步(&N) >"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Tavrinel 依 GNU 通用公共许可证第 3 版或任何更新的版本发布。使用它无须接受许可证；再发布或修改它时须遵守许可证。"
!insertmacro MUI_PAGE_LICENSE "${DOCS}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrinel"

Section "Tavrinel"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "/oname=tavrinel.exe" "${EXE}"
    File "${DOCS}/LICENSE.txt"
    File "${DOCS}/THIRD-PARTY.txt"
    ; The folder is the user's to write, so the program is told it is installed: its data goes to %APPDATA%.
    FileOpen $0 "$INSTDIR\tavrinel-installed.txt" w
    FileWrite $0 "This copy of Tavrinel was installed; its data lives in %APPDATA%\Tavrinel.$\r$\n"
    FileClose $0
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Tavrinel 账户本.lnk" "$INSTDIR\tavrinel.exe" "" "$INSTDIR\tavrinel.exe" 0
    WriteRegStr HKCU "Software\Tavrinel" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavrinel 账户本"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tavrinel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavrinel.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    ; Only what the installer put there: the stores in %APPDATA%\Tavrinel stay.
    Delete "$INSTDIR\tavrinel.exe"
    Delete "$INSTDIR\tavrinel-installed.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Tavrinel 账户本.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Tavrinel"
SectionEnd
