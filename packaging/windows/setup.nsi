; The Windows setup program, made on Linux with NSIS by scripts/package:
;   makensis -DORV_IDENTITY=setup-identity.nsh -DORV_STAGE=DIR -DORV_OUTFILE=SETUP.exe [-DORV_SIGN=COMMAND] setup.nsi
; ORV_IDENTITY  name, company, copyright, version and icon, written by the build
;               (packaging/CMakeLists.txt)
; ORV_STAGE     the installed file set (cmake --install): the programs, README.txt,
;               LICENSE.txt; the desktop program only where it was built
; ORV_SIGN      a command that signs the program it is given in place
;               (packaging/windows/sign); then the uninstaller and the setup
;               are signed as makensis writes them
;
; Per machine into Program Files for an administrator (elevated; /AllUsers),
; per user into the user's programs folder otherwise or with /CurrentUser.
; /S installs silently, /D=FOLDER installs elsewhere. The uninstaller removes
; what the setup installed and its own registry key, nothing else: the user's
; settings (HKCU\Software\Halvorn\Orv) stay.

Unicode true
; The programs are 64-bit; so is the setup, which therefore writes the
; system's own registry view and Program Files folder.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "${ORV_IDENTITY}"
!define ORV_UNINSTALL_LIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define ORV_UNINSTALL_KEY "${ORV_UNINSTALL_LIST}\orv7-update"
!define ORV_UNINSTALLER "uninstall.exe"
; The Start-menu shortcut leads to the desktop program; without it the
; command line, started from a prompt, has no shortcut.
!if /FileExists "${ORV_STAGE}/orv7-update-gui.exe"
  !define ORV_GUI "orv7-update-gui.exe"
  !define ORV_SHORTCUT "$SMPROGRAMS\${ORV_PRODUCT_NAME}.lnk"
  !define ORV_MAIN_PROGRAM "${ORV_GUI}"
!else
  !define ORV_MAIN_PROGRAM "orv7-update.exe"
!endif

Name "${ORV_PRODUCT_NAME}"
OutFile "${ORV_OUTFILE}"
BrandingText "${ORV_PRODUCT_NAME} ${ORV_VERSION}"
VIProductVersion "${ORV_VERSION_DOTTED}"
VIFileVersion "${ORV_VERSION_DOTTED}"

!ifdef ORV_SIGN
  !uninstfinalize '"${ORV_SIGN}" "%1"' = 0
  !finalize '"${ORV_SIGN}" "%1"' = 0
!endif

; Administrators are asked to elevate and install for all users; other users
; install for themselves. A later setup or the uninstaller finds an earlier
; installation's folder and kind in the uninstall key.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${ORV_PRODUCT_NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${ORV_UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${ORV_UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "UninstallString"
!define MULTIUSER_INSTALLMODE_FUNCTION KeepFolderOfCommandLine
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ORV_ICON}"
!define MUI_UNICON "${ORV_ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${ORV_STAGE}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
; No finish page that starts a program: it would run with the setup's
; administrator rights.
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${ORV_PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${ORV_VENDOR}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${ORV_COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${ORV_PRODUCT_NAME} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${ORV_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${ORV_VERSION}"

; The installed files, one list for the setup and the uninstaller:
; ${ACTION} is ORV_INSTALL_FILE or ORV_REMOVE_FILE.
!macro ORV_FILES ACTION
  !insertmacro ${ACTION} "orv7-update.exe"
  !ifdef ORV_GUI
    !insertmacro ${ACTION} "${ORV_GUI}"
  !endif
  !insertmacro ${ACTION} "README.txt"
  !insertmacro ${ACTION} "LICENSE.txt"
!macroend
!macro ORV_INSTALL_FILE NAME
  File "${ORV_STAGE}/${NAME}"
!macroend
!macro ORV_REMOVE_FILE NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; /D= on the command line names the folder; MultiUser's default must not
; replace it.
Var FolderOfCommandLine
Function KeepFolderOfCommandLine
  StrCmp $FolderOfCommandLine "" +2
    StrCpy $INSTDIR $FolderOfCommandLine
FunctionEnd

Function .onInit
  StrCpy $FolderOfCommandLine $INSTDIR
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  !insertmacro ORV_FILES ORV_INSTALL_FILE
  WriteUninstaller "$INSTDIR\${ORV_UNINSTALLER}"
  !ifdef ORV_SHORTCUT
    CreateShortcut "${ORV_SHORTCUT}" "$INSTDIR\${ORV_GUI}"
  !endif

  ; The entry of "Apps & features" (HKLM per machine, HKCU per user).
  WriteRegStr SHCTX "${ORV_UNINSTALL_KEY}" "DisplayName" "${ORV_PRODUCT_NAME}"
  WriteRegStr SHCTX "${ORV_UNINSTALL_KEY}" "DisplayVersion" "${ORV_VERSION}"
  WriteRegStr SHCTX "${ORV_UNINSTALL_KEY}" "Publisher" "${ORV_VENDOR}"
  WriteRegStr SHCTX "${ORV_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${ORV_MAIN_PROGRAM},0"
  WriteRegStr SHCTX "${ORV_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${ORV_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${ORV_UNINSTALLER}" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${ORV_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${ORV_UNINSTALLER}" /S /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${ORV_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${ORV_UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${ORV_UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !ifdef ORV_SHORTCUT
    Delete "${ORV_SHORTCUT}"
  !endif
  !insertmacro ORV_FILES ORV_REMOVE_FILE
  Delete "$INSTDIR\${ORV_UNINSTALLER}"
  DeleteRegKey SHCTX "${ORV_UNINSTALL_KEY}"
  ; The machine's list of uninstall entries belongs to Windows; a user's list
  ; comes with the first per-user setup and goes with the last entry.
  ${If} $MultiUser.InstallMode == CurrentUser
    DeleteRegKey /ifempty HKCU "${ORV_UNINSTALL_LIST}"
  ${EndIf}
  ; Only an empty folder: what the user put there stays.
  RMDir "$INSTDIR"
SectionEnd
