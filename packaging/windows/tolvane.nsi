; The Windows installer: tolvane-<version>-setup.exe, for the current user, without administrator
; rights. It installs the program folder under %LOCALAPPDATA%\Programs\Tolvane, replaces an
; older installation whether or not that Tolvane is running, keeps the user's alarms and
; settings (%APPDATA%\Tolvane), adds the Start menu entry and the uninstaller, and starts the
; new Tolvane when it is done. Run with /S it asks nothing; it ends with 0 when installed, which
; is what the web updater waits for.
;
;   makensis -DVERSION=1.0 -DBUILD=8 -DAPP_DIR=<build-windows/app> -DICON_FILE=<tolvane.ico> -DOUT_FILE=<setup.exe> [-DLANGUAGES_FILE=<languages.nsh>] tolvane.nsi
;
; It speaks the user's display language where it has it: the pages are NSIS's own, our few
; texts are the LangStrings below, translated in po/*.po; LANGUAGES_FILE (made by the build with
; tools/translations.py nsis) adds the languages and their LangStrings.

; A 64-bit installer for the 64-bit programs; it also runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "MUI2.nsh"

!ifndef VERSION | BUILD | APP_DIR | ICON_FILE | OUT_FILE
  !error "VERSION, BUILD, APP_DIR, ICON_FILE and OUT_FILE must be defined"
!endif

!define PRODUCT "Tolvane"
!define PUBLISHER "Quarrow"
!define UNINSTALLER "Uninstall Tolvane.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\Tolvane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0.${BUILD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION} (build ${BUILD})"
VIAddVersionKey "FileVersion" "${VERSION}.0.${BUILD}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_FINISHPAGE_NOAUTOCLOSE
; An update (the web updater runs this over an installed Tolvane) asks nothing: it goes where
; the installed program is and closes by itself once done.
!define MUI_PAGE_CUSTOMFUNCTION_PRE skip_folder_choice_when_updating
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
; The English texts; tools/translations.py takes them into po/tolvane.pot.
LangString ENDING_TOLVANE ${LANG_ENGLISH} "Ending the running Tolvane"
LangString TOLVANE_DID_NOT_END ${LANG_ENGLISH} "Tolvane did not end"
LangString WATCH_DID_NOT_END ${LANG_ENGLISH} "tolvane-watch did not end"
LangString FILES_NOT_WRITTEN ${LANG_ENGLISH} "Files could not be written to $INSTDIR"
!ifdef LANGUAGES_FILE
  !include /CHARSET=UTF8 "${LANGUAGES_FILE}"
!endif

; A running Tolvane is asked to end as Windows asks at logoff (its hidden window of the class
; TolvaneSessionWatch takes the message), so that it saves and quits. Its program file can be
; replaced only once the process has gone, which is some time after its window went; and a
; Tolvane that is still starting has no window yet but already holds the file. So the old
; Tolvane.exe is removed here, retried until the process lets go, for at most 30 seconds.
!macro END_RUNNING_TOLVANE
  StrCpy $R1 0
  StrCpy $R2 0
  ${Do}
    FindWindow $R0 "TolvaneSessionWatch"
    ${If} $R0 != 0
      ${If} $R0 != $R2
        DetailPrint "$(ENDING_TOLVANE)"
        SendMessage $R0 ${WM_ENDSESSION} 1 0 /TIMEOUT=5000
        StrCpy $R2 $R0
      ${EndIf}
    ${Else}
      ${IfNot} ${FileExists} "$INSTDIR\Tolvane.exe"
        ${Break}
      ${EndIf}
      ClearErrors
      Delete "$INSTDIR\Tolvane.exe"
      ${IfNot} ${Errors}
      ${AndIfNot} ${FileExists} "$INSTDIR\Tolvane.exe"
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $R1 $R1 + 1
    ${If} $R1 > 300
      DetailPrint "$(TOLVANE_DID_NOT_END)"
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
  ; tolvane-watch.exe ends with the Tolvane it watched, a moment after it.
  StrCpy $R1 0
  ${DoWhile} ${FileExists} "$INSTDIR\tolvane-watch.exe"
    ClearErrors
    Delete "$INSTDIR\tolvane-watch.exe"
    IntOp $R1 $R1 + 1
    ${If} $R1 > 100
      DetailPrint "$(WATCH_DID_NOT_END)"
      ${Break}
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\tolvane-watch.exe"
      Sleep 100
    ${EndIf}
  ${Loop}
!macroend

Var updating

Function .onInit
  StrCpy $updating 0
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    StrCpy $INSTDIR $0
    StrCpy $updating 1
  ${EndIf}
FunctionEnd

Function skip_folder_choice_when_updating
  ${If} $updating == 1
    Abort
  ${EndIf}
FunctionEnd

Section "Tolvane" main
  SectionIn RO
  ${If} $updating == 1
    SetAutoClose true
  ${EndIf}
  !insertmacro END_RUNNING_TOLVANE
  SetOutPath "$INSTDIR"
  ; Files of an older release that this one no longer has would otherwise stay behind.
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  RMDir /r "$INSTDIR\data"
  RMDir /r "$INSTDIR\doc"
  SetOverwrite on
  ClearErrors
  File "${APP_DIR}\Tolvane.exe"
  File "${APP_DIR}\tolvane-fetch.exe"
  File "${APP_DIR}\tolvane-relaunch.exe"
  File "${APP_DIR}\tolvane-watch.exe"
  File "${APP_DIR}\Quarrow_WebUpdater.exe"
  File "${APP_DIR}\vemo_system.dll"
  File /r "${APP_DIR}\data"
  File /r "${APP_DIR}\doc"
  ${If} ${Errors}
    Abort "$(FILES_NOT_WRITTEN)"
  ${EndIf}
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetShellVarContext current
  CreateShortcut "$SMPROGRAMS\Tolvane.lnk" "$INSTDIR\tolvane-watch.exe" "" "$INSTDIR\Tolvane.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION} (build ${BUILD})"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tolvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; An existing start-at-login entry follows the program to where it now is.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 != ""
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\tolvane-watch.exe"'
  ${EndIf}

  Exec '"$INSTDIR\tolvane-watch.exe"'
SectionEnd

Section "Uninstall"
  !insertmacro END_RUNNING_TOLVANE
  SetShellVarContext current
  Delete "$SMPROGRAMS\Tolvane.lnk"
  Delete "$INSTDIR\Tolvane.exe"
  Delete "$INSTDIR\tolvane-fetch.exe"
  Delete "$INSTDIR\tolvane-relaunch.exe"
  Delete "$INSTDIR\tolvane-watch.exe"
  Delete "$INSTDIR\Quarrow_WebUpdater.exe"
  Delete "$INSTDIR\vemo_system.dll"
  RMDir /r "$INSTDIR\data"
  RMDir /r "$INSTDIR\doc"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ; The user's alarms and settings in %APPDATA%\Tolvane stay.
SectionEnd
