; The setup program of one architecture: a per-user install of the zip's files, with a Start Menu
; shortcut, an entry among the installed programs and an uninstaller. packaging/installer.py writes
; the facts of the release into an include file, FACTS, and the files to install into another,
; FILES, and runs makensis on this script (Debian's NSIS 3.08).
Unicode true
!include "${FACTS}"
!include "${FILES}"
!include "MUI2.nsh"

Target "${TARGET}"
Name "${NAME}"
OutFile "${OUTFILE}"
; The user's own programs folder: no administrator needed, and none asked for.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
; Each file's time is left to the install: the setup program holds none, so that two builds of
; one commit give the same bytes.
SetDateSave off
SetCompressor ${COMPRESSOR}
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText " "

VIProductVersion "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} ${VERSION} (${ARCHITECTURE}) setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

; The setup program and its uninstaller are signed, where signing is set up, once makensis has
; written each of them; a failure stops the build.
!ifdef FINALIZE_COMMAND
!finalize `${FINALIZE_COMMAND} ${SETUP_NAME} "%1"` = 0
!uninstfinalize `${FINALIZE_COMMAND} ${UNINSTALLER_NAME} "%1"` = 0
!endif

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The pages in the user's language, from NSIS's own language files; English where it is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"
LangString RunningCopy ${LANG_ENGLISH} "${TITLE} is running. Close it, then choose Retry."
LangString RunningCopy ${LANG_JAPANESE} "${TITLE} が実行中です。終了してから [再試行] を選んでください。"

; A running copy keeps its files open: replacing or removing them then would leave a folder half
; one version, half another. So the user is asked to close it first; run silently, nobody can be
; asked, and the run ends with EXIT_RUNNING before it has changed anything.
!macro RUNNING_COPY_CHECK PREFIX
Function ${PREFIX}WaitForNoRunningCopy
    retry:
    FindWindow $0 "${WINDOW_CLASS}"
    StrCmp $0 0 closed
    ; Run silently, the box is not shown and counts as cancelled.
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningCopy)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_RUNNING}
    Quit
    closed:
FunctionEnd
!macroend
!insertmacro RUNNING_COPY_CHECK ""
!insertmacro RUNNING_COPY_CHECK "un."

Function .onInit
    Call WaitForNoRunningCopy
FunctionEnd

Function un.onInit
    Call un.WaitForNoRunningCopy
FunctionEnd

Section "${NAME}" InstalledFiles
    ; An installed version goes first, through its own uninstaller, which knows its files; run in
    ; place (_?=), it returns when it is done, with its own exit code, and leaves itself.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCmp $0 "" install
    IfFileExists "$0\${UNINSTALLER}" 0 install
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    StrCmp $1 0 uninstalled
    SetErrorLevel $1
    Abort "${UNINSTALLER} in $0 ended with $1."
    uninstalled:
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
    install:
    !insertmacro INSTALL_FILES
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\${PROGRAM}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    SectionGetSize ${InstalledFiles} $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the install wrote, and nothing else: a file that the user put into the folder stays, and
; the folder with it. Run from the folder (not in place, as an upgrade runs it), the uninstaller
; copies itself into the temporary folder, starts the copy and returns at once: the copy does
; this, and leaves NSIS's empty ~nsu*.tmp folder there. Whoever waits for it waits for the copy.
Section "Uninstall"
    !insertmacro UNINSTALL_FILES
    Delete "$INSTDIR\${UNINSTALLER}"
    Delete "$SMPROGRAMS\${TITLE}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The list of a user's programs stays as it was where others are in it.
    DeleteRegKey /ifempty HKCU "${UNINSTALL_ENTRIES}"
    RMDir "$INSTDIR"
SectionEnd
