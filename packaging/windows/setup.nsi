; The Windows setup program, made on Linux with NSIS by scripts/package:
;   makensis -DORV_IDENTITY=setup-identity.nsh -DORV_STAGE=DIR -DORV_UPGRADE_CODE={GUID} -DORV_OUTFILE=SETUP.exe
;            [-DORV_SIGN=COMMAND] setup.nsi
; ORV_IDENTITY  name, company, copyright, version and icon, written by the build
;               (packaging/CMakeLists.txt)
; ORV_STAGE     the installed file set (cmake --install): the programs, README.txt,
;               LICENSE.txt; the desktop program only where it was built
; ORV_UPGRADE_CODE  the MSI's upgrade code (orv7-update.wxs), by which the
;               setup finds an installation of the MSI
; ORV_SIGN      a command that signs the program it is given in place
;               (packaging/windows/sign); then the uninstaller and the setup
;               are signed as makensis writes them
;
; Per machine into Program Files for an administrator (elevated; /AllUsers),
; per user into the user's programs folder otherwise or with /CurrentUser.
; /S installs silently, /D=FOLDER installs elsewhere. The setup does not
; install beside the MSI. An installation of the other kind (per user against
; per machine) is replaced, after a question; an earlier version is installed
; over, a later one only with /AllowDowngrade. A running program of the
; installation is closed first: the setup asks for it, or, silent, ends with
; ORV_EXIT_IN_USE. The uninstaller removes what the setup
; installed and its own registry key, nothing else: the user's settings
; (HKCU\Software\Halvorn\Orv) stay.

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
; The Start menu's shortcuts: the desktop program (where it is built), a
; command prompt in the programs' folder for the command line, the README.
!if /FileExists "${ORV_STAGE}/orv7-update-gui.exe"
  !define ORV_GUI "orv7-update-gui.exe"
  !define ORV_SHORTCUT "$SMPROGRAMS\${ORV_PRODUCT_NAME}.lnk"
  !define ORV_MAIN_PROGRAM "${ORV_GUI}"
!else
  !define ORV_MAIN_PROGRAM "orv7-update.exe"
!endif
!define ORV_PROMPT_SHORTCUT "$SMPROGRAMS\${ORV_PRODUCT_NAME} command prompt.lnk"
!define ORV_README_SHORTCUT "$SMPROGRAMS\${ORV_PRODUCT_NAME} README.lnk"

; Exit codes besides NSIS's own (0 done, 1 cancelled, 2 aborted).
!define ORV_EXIT_LATER_INSTALLED 3  ; a later version is installed (and no /AllowDowngrade)
!define ORV_EXIT_IN_USE 4           ; a program of the installation runs
!define ORV_EXIT_OTHER_KIND 5       ; the installation of the other kind stays
!define ORV_EXIT_MSI_INSTALLED 6    ; the MSI is installed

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
!include WordFunc.nsh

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

; ORV_REFUSE_LATER_IN ROOT: ends the setup when ROOT's uninstall entry names
; a later version than this one, unless /AllowDowngrade is given.
!macro ORV_REFUSE_LATER_IN ROOT
  ReadRegStr $0 ${ROOT} "${ORV_UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} $0 "${ORV_VERSION}" $1
    ${GetParameters} $2
    ClearErrors
    ${GetOptions} $2 "/AllowDowngrade" $3
    ${If} $1 == 1
    ${AndIf} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "$(^Name) $0 is installed, a later version than this setup's ${ORV_VERSION}.$\n$\n\
          To go back to ${ORV_VERSION}, uninstall $0 first, or start this setup with the option$\n\
          /AllowDowngrade" /SD IDOK
      SetErrorLevel ${ORV_EXIT_LATER_INSTALLED}
      Quit
    ${EndIf}
  ${EndIf}
!macroend

; The MSI installs the same programs into the same folder for Windows
; Installer, which IT departments often manage: the setup does not go beside
; it, since each uninstaller would break the other's installation.
!macro ORV_REFUSE_BESIDE_MSI
  System::Call 'msi::MsiEnumRelatedProductsW(w "${ORV_UPGRADE_CODE}", i 0, i 0, w .r0) i .r1'
  ${If} $1 == 0
    MessageBox MB_OK|MB_ICONSTOP "$(^Name) is installed already by its Windows Installer package (MSI).$\n$\n\
        Install a later version with the later MSI, or uninstall it first (Settings, Apps)." /SD IDOK
    SetErrorLevel ${ORV_EXIT_MSI_INSTALLED}
    Quit
  ${EndIf}
!macroend

Function .onInit
  StrCpy $FolderOfCommandLine $INSTDIR
  !insertmacro MULTIUSER_INIT
  !insertmacro ORV_REFUSE_BESIDE_MSI
  !insertmacro ORV_REFUSE_LATER_IN HKLM
  !insertmacro ORV_REFUSE_LATER_IN HKCU
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; ORV_WAIT_UNTIL_CLOSED UN: the function [un.]WaitUntilClosed, which returns
; once no program of the folder $R0 runs, since Windows replaces or removes no
; program that runs. Until then it asks to close it; when that is refused, or
; silently, it ends the setup or uninstaller with ORV_EXIT_IN_USE. Whatever the
; build, both programs are looked for: an earlier installation may hold either.
!macro ORV_WAIT_UNTIL_CLOSED UN
Function ${UN}WaitUntilClosed
  retry:
    StrCpy $R1 ""
    !insertmacro ORV_FIND_RUNNING "orv7-update.exe"
    !insertmacro ORV_FIND_RUNNING "orv7-update-gui.exe"
    StrCmp $R1 "" done
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R1 runs from $R0.$\n$\n\
        Close it (the program's window, or the command prompt in which it runs), then choose Retry." \
        /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${ORV_EXIT_IN_USE}
    Quit
  done:
FunctionEnd
!macroend
; A program that runs cannot be opened for writing: then $R1 is its name.
!macro ORV_FIND_RUNNING NAME
  ${If} $R1 == ""
  ${AndIf} ${FileExists} "$R0\${NAME}"
    ClearErrors
    FileOpen $R2 "$R0\${NAME}" a
    ${If} ${Errors}
      StrCpy $R1 "${NAME}"
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
!macroend
!insertmacro ORV_WAIT_UNTIL_CLOSED ""
!insertmacro ORV_WAIT_UNTIL_CLOSED "un."

; An installation of the other kind (per user against per machine) would be a
; second entry in "Apps" and a second set of shortcuts: after a question (yes
; when silent) its uninstaller removes it, in its folder, and the setup goes
; on. Without it, or when it stays, the setup ends with ORV_EXIT_OTHER_KIND.
Function ReplaceOtherKind
  ${If} $MultiUser.InstallMode == AllUsers
    ReadRegStr $R0 HKCU "${ORV_UNINSTALL_KEY}" "InstallLocation"
    StrCpy $R3 CurrentUser
    StrCpy $R4 "for you alone"
  ${Else}
    ReadRegStr $R0 HKLM "${ORV_UNINSTALL_KEY}" "InstallLocation"
    StrCpy $R3 AllUsers
    StrCpy $R4 "for all users"
  ${EndIf}
  StrCmp $R0 "" done
  MessageBox MB_YESNO|MB_ICONQUESTION "$(^Name) is installed $R4 in $R0.$\n$\n\
      Replace that installation with this one? (No ends the setup.)" /SD IDYES IDYES replace
    SetErrorLevel ${ORV_EXIT_OTHER_KIND}
    Quit
  replace:
  Call WaitUntilClosed
  ; _?= keeps the uninstaller in place, so that it ends before ExecWait does;
  ; it then leaves itself and the folder behind.
  ExecWait '"$R0\${ORV_UNINSTALLER}" /S /$R3 _?=$R0'
  Delete "$R0\${ORV_UNINSTALLER}"
  RMDir "$R0"
  ${If} $R3 == AllUsers
    ReadRegStr $R5 HKLM "${ORV_UNINSTALL_KEY}" "InstallLocation"
  ${Else}
    ReadRegStr $R5 HKCU "${ORV_UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  StrCmp $R5 "" done
    MessageBox MB_OK|MB_ICONSTOP "The installation $R4 in $R0 could not be removed.$\n$\n\
        Uninstall it in Settings, Apps (for all users as an administrator), then run this setup again." /SD IDOK
    SetErrorLevel ${ORV_EXIT_OTHER_KIND}
    Quit
  done:
FunctionEnd

Section
  Call ReplaceOtherKind
  StrCpy $R0 $INSTDIR
  Call WaitUntilClosed
  SetOutPath "$INSTDIR"
  !insertmacro ORV_FILES ORV_INSTALL_FILE
  WriteUninstaller "$INSTDIR\${ORV_UNINSTALLER}"
  !ifdef ORV_SHORTCUT
    CreateShortcut "${ORV_SHORTCUT}" "$INSTDIR\${ORV_GUI}"
  !endif
  ; The prompt starts in $OUTDIR, the programs' folder.
  CreateShortcut "${ORV_PROMPT_SHORTCUT}" "$SYSDIR\cmd.exe" "/k orv7-update.exe --version"
  CreateShortcut "${ORV_README_SHORTCUT}" "$INSTDIR\README.txt"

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
  StrCpy $R0 $INSTDIR
  Call un.WaitUntilClosed
  !ifdef ORV_SHORTCUT
    Delete "${ORV_SHORTCUT}"
  !endif
  Delete "${ORV_PROMPT_SHORTCUT}"
  Delete "${ORV_README_SHORTCUT}"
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
