; The Windows installer: the program folder made by package.sh, a Start-menu entry and an uninstaller.
; makensis -DVERSION=x.y.z -DSTAGE=folder -DOUTFILE=setup.exe [-DICON=file.ico] velmar.nsi
; A 64-bit installer, so Wine without its 32-bit half runs it too, and Program Files is the 64-bit one.
Target amd64-unicode
!include "MUI2.nsh"

!define APPNAME "Morvanta 门店管理系统"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\velmar"

Name "${APPNAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Morvanta"
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!ifdef ICON
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!endif

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "install"
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    ; The uninstaller beside the program also tells it that it is an installed copy: its data goes to the
    ; user's AppData, never into Program Files.
    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetShellVarContext all
    CreateShortCut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\velmar.exe" "" "$INSTDIR\velmar.ico"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "澜庭软件"
    WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\velmar.ico"
    WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; The shop's data lives in each user's AppData and stays: uninstalling removes the program only.
Section "uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${APPNAME}.lnk"
    RMDir /r "$INSTDIR\plugins"
    RMDir /r "$INSTDIR\translations"
    RMDir /r "$INSTDIR\fonts"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\velmar.exe"
    Delete "$INSTDIR\velmar.ico"
    Delete "$INSTDIR\qt.conf"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTKEY}"
SectionEnd
