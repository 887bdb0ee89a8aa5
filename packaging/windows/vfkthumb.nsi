; The Windows installer (built by scripts/package.sh with makensis):
; vfkthumb-<version>-setup.exe holding the x64, x86 and Arm64 DLLs, each
; with its vfkthumb.exe, and the sample documents.
;
;   setup.exe [/S] [/CurrentUser | /AllUsers] [/D=DIR]
;
; For the current user by default (no administrator: under
; %LOCALAPPDATA%\Programs\vfkthumb, registered per user), for all users
; with /AllUsers (elevated: under %ProgramFiles%\vfkthumb, registered
; machine-wide). On x64 Windows bin\ holds the x64 files, for Explorer,
; and bin-x86\ the 32-bit ones, for 32-bit programs' file dialogs (where
; Windows has its 32-bit half); on Arm64 Windows bin-arm64\ holds the Arm64
; files instead of bin\ (Explorer and every Arm64 program load only Arm64
; code; x64 programs there share the 64-bit view, whose classes name the
; Arm64 DLL, and load none of ours), with bin-x86\ as on x64; on 32-bit
; Windows bin\ holds the 32-bit files. Each DLL is registered through its
; own entry points by the regsvr32 of its bitness. Installing over an
; installed copy upgrades it in place; a file that a process holds is
; moved aside and removed later: at
; the next restart for all users, and for one user (who cannot schedule
; that) at the next install, upgrade, uninstall or logon (a RunOnce entry).
;
; The per-user default runs as it is started; /AllUsers, and the
; uninstaller of a machine-wide install, start themselves again elevated
; where they lack administrator rights. The uninstaller removes the install
; it sits in, however it is started: it takes the scope from its own
; folder, and deletes no file while a class still names it.
;
; Defines (makensis -D): VERSION, PUBLISHER, OUTFILE, FILES64, FILES32 and
; FILESARM64 (cmake --install trees of the windows, windows-x86 and
; windows-arm64 builds), STUB
; (x86-unicode, the default, runs on 32- and 64-bit Windows; amd64-unicode
; where only 64-bit programs can be run to test it).

Unicode true
; LogicLib leaves labels of branches that a macro does not use.
!pragma warning disable 6012
!define /ifndef STUB x86-unicode
Target ${STUB}
SetCompressor /SOLID lzma
Name "vfkthumb ${VERSION}"
OutFile "${OUTFILE}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vfkthumb"
!define RUNONCE_KEY "Software\Microsoft\Windows\CurrentVersion\RunOnce"
!define SWEEP_VALUE "vfkthumb leftovers"
!define CLASSES "{520253B3-A2A2-4A9E-9FD6-54A1FD2EE8E9} {E9F2C83C-FF7E-45FF-8452-36E2503CD8CB} {0F7ED916-FE75-4656-91B4-E5F872879BC6} {41634EF9-72F2-42CF-83F7-3494166F1A1C}"
; Windows' status for "the requested operation requires elevation".
!define ELEVATION_REQUIRED 740
; MultiUser's install-mode page needs a level that allows all users, but
; the manifest asks for none (RequestExecutionLevel below): the default,
; per-user install runs as started, and only the all-users scope elevates.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR vfkthumb
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME InstallLocation
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_MUI
!include MultiUser.nsh
RequestExecutionLevel user
!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh

VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "vfkthumb"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "vfkthumb ${VERSION} setup"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "${PUBLISHER}"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

; The registry view of the machine's own bitness, for the Uninstall entry
; and the previous install's folder.
!macro NativeRegView
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

; Where this process lacks administrator rights for the machine-wide scope:
; starts this program again elevated with PARAMETERS (/Elevated added) and
; quits with 0 when afterwards DONE (a LogicLib condition on $R9, the
; machine's Uninstall entry's VALUE) holds, else with ELEVATION_REQUIRED,
; as also where the elevated run never started (the prompt declined).
; An elevated run that still lacks the rights says so and quits.
!macro ElevateForAllUsers MESSAGE PARAMETERS VALUE DONE
  UserInfo::GetAccountType
  Pop $R9
  ${If} $R9 != Admin
  ${AndIf} $R9 != Power
    ${GetParameters} $R9
    ClearErrors
    ${GetOptions} $R9 /Elevated $R8
    ${IfNot} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
      SetErrorLevel ${ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    StrCpy $R8 ""
    ${If} ${Silent}
      StrCpy $R8 "/S "
    ${EndIf}
    ClearErrors
    ExecShellWait runas "$EXEPATH" '$R8/Elevated ${PARAMETERS}'
    ${If} ${Errors}
      ; Not started: the prompt was declined (or elevation is not possible).
      SetErrorLevel ${ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" ${VALUE}
    ${If} ${DONE}
      SetErrorLevel 0
    ${Else}
      SetErrorLevel ${ELEVATION_REQUIRED}
    ${EndIf}
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro NativeRegView
  StrCpy $0 $INSTDIR ; /D=DIR, which MULTIUSER_INIT would replace
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 /AllUsers $2
  ${IfNot} ${Errors}
    ${If} $0 != ""
      StrCpy $1 "/AllUsers /D=$0"
    ${Else}
      StrCpy $1 /AllUsers
    ${EndIf}
    !insertmacro ElevateForAllUsers \
      "Installing vfkthumb for all users needs administrator rights: run the installer as an administrator." \
      "$1" DisplayVersion "$R9 == ${VERSION}"
  ${EndIf}
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; Sets $R7 to 1 when OTHER (a folder's name, maybe empty) is the folder
; DIR, else to 0. The file system answers: a file made in DIR is looked for
; in OTHER, so that every name of one folder (another drive letter, an 8.3
; name, a subst drive, a junction) is that folder. Where no file can be made
; in DIR, the names are compared (without case).
!macro SameFolder DIR OTHER
  StrCpy $R7 0
  ${If} "${OTHER}" != ""
    ClearErrors
    GetTempFileName $R8 "${DIR}"
    ${If} ${Errors}
    ${OrIf} $R8 == ""
      ${If} "${OTHER}" == "${DIR}"
        StrCpy $R7 1
      ${EndIf}
    ${Else}
      ${GetFileName} $R8 $R9
      ${If} ${FileExists} "${OTHER}\$R9"
        StrCpy $R7 1
      ${EndIf}
      Delete $R8
    ${EndIf}
  ${EndIf}
!macroend

; Sets $R7 to 1 when PATH (a class's InprocServer32) names VfkThumbDll.dll
; in the folder DIR, by any of its names, else to 0.
!macro NamesDllIn PATH DIR
  ${GetFileName} "${PATH}" $R8
  ${GetParent} "${PATH}" $R9
  StrCpy $R7 0
  ${If} $R8 == VfkThumbDll.dll
    !insertmacro SameFolder "${DIR}" $R9
  ${EndIf}
!macroend

; Sets $R7 to 1 when ROOT's Uninstall entry or its registered class names
; the install in DIR, else to 0.
!macro NamesInstall ROOT DIR
  ReadRegStr $R4 ${ROOT} "${UNINSTALL_KEY}" InstallLocation
  !insertmacro SameFolder "${DIR}" $R4
  ${If} $R7 == 0
    ReadRegStr $R5 ${ROOT} "Software\Classes\CLSID\{520253B3-A2A2-4A9E-9FD6-54A1FD2EE8E9}\InprocServer32" ""
    ${If} $R5 != ""
      !insertmacro NamesDllIn $R5 "${DIR}\bin"
      ${If} $R7 == 0
        !insertmacro NamesDllIn $R5 "${DIR}\bin-arm64"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; Sets $R3 to the scope (AllUsers or CurrentUser) whose Uninstall entry or
; registered class names the install in DIR, or to "" when none does.
!macro ScopeOf DIR
  StrCpy $R3 ""
  !insertmacro NamesInstall HKCU "${DIR}"
  ${If} $R7 == 1
    StrCpy $R3 CurrentUser
  ${EndIf}
  !insertmacro NamesInstall HKLM "${DIR}"
  ${If} $R7 == 1
    StrCpy $R3 AllUsers
  ${EndIf}
!macroend

; The logon sweep: what a held file left in the install's folder, removed,
; and where the install is gone, the folder with this uninstaller. Run by
; the uninstaller's copy of itself (as every NSIS uninstaller runs), which
; works from the folder it was started in.
Function un.Sweep
  Delete "$INSTDIR\bin\*.tmp"
  Delete "$INSTDIR\bin-x86\*.tmp"
  Delete "$INSTDIR\bin-arm64\*.tmp"
  ${IfNot} ${FileExists} "$INSTDIR\bin\VfkThumbDll.dll"
  ${AndIfNot} ${FileExists} "$INSTDIR\bin-arm64\VfkThumbDll.dll"
    RMDir "$INSTDIR\bin"
    RMDir "$INSTDIR\bin-x86"
    RMDir "$INSTDIR\bin-arm64"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

; The uninstaller's $INSTDIR is its own folder: the install it removes,
; whatever the command line says and wherever MULTIUSER_UNINIT looks. A
; machine-wide install's uninstaller elevates before MULTIUSER_UNINIT,
; which would refuse its /AllUsers without administrator rights.
Var Scope ; of the install this uninstaller removes; "" when none names it

Function un.onInit
  !insertmacro NativeRegView
  StrCpy $0 $INSTDIR
  ${GetParameters} $R9
  ClearErrors
  ${GetOptions} $R9 /Sweep $R8
  ${IfNot} ${Errors}
    Call un.Sweep
    SetErrorLevel 0
    Quit
  ${EndIf}
  !insertmacro ScopeOf $0
  StrCpy $1 $R3
  StrCpy $Scope $R3
  ${If} $1 == AllUsers
    !insertmacro ElevateForAllUsers \
      "vfkthumb is installed for all users in $0: run its uninstaller as an administrator to remove it." \
      "/AllUsers _?=$0" InstallLocation "$R9 != $0"
  ${EndIf}
  !insertmacro MULTIUSER_UNINIT
  StrCpy $INSTDIR $0
  ${If} $1 == AllUsers
    Call un.MultiUser.InstallMode.AllUsers
  ${ElseIf} $1 == CurrentUser
    Call un.MultiUser.InstallMode.CurrentUser
  ${EndIf}
  StrCpy $INSTDIR $0
FunctionEnd

; Runs a regsvr32 on the DLL: registers it (OPERATION "") or unregisters it
; ("/u"), for the current user (its DllInstall "user") or machine-wide,
; as the install mode says. 64-bit Windows' own regsvr32 is reached with
; file system redirection off (the installer itself is a 32-bit program).
!macro Regsvr32 REGSVR32 OPERATION DLL
  ${If} $MultiUser.InstallMode == CurrentUser
    StrCpy $R0 "/n /i:user"
  ${Else}
    StrCpy $R0 ""
  ${EndIf}
  ${DisableX64FSRedirection}
  ExecWait '"${REGSVR32}" /s ${OPERATION} $R0 "${DLL}"' $R1
  ${EnableX64FSRedirection}
  DetailPrint "regsvr32 ${OPERATION} $R0 ${DLL}: exit status $R1"
!macroend

; Sets $R3 to 1 when a class of ours in the install mode's classes, in
; registry view VIEW (32 or 64), still names the DLL in DIR (by any name),
; else to 0.
!macro NamedByAClass DIR VIEW
  StrCpy $R3 0
  ${If} ${RunningX64}
    SetRegView ${VIEW}
  ${EndIf}
  StrCpy $R5 "${CLASSES} "
  ${Do}
    StrCpy $R4 $R5 38
    StrCpy $R5 $R5 "" 39
    ReadRegStr $R6 SHCTX "Software\Classes\CLSID\$R4\InprocServer32" ""
    ${If} $R6 != ""
      !insertmacro NamesDllIn $R6 "${DIR}"
      ${If} $R7 == 1
        StrCpy $R3 1
      ${EndIf}
    ${EndIf}
  ${LoopUntil} $R5 == ""
  !insertmacro NativeRegView
!macroend

; Removes FILE, or where a process holds it, moves it aside to a *.tmp
; name beside it for later: at the next restart for all users, and by
; the sweep for one user.
!macro MoveAside FILE DIR
  Delete "${FILE}"
  ${If} ${FileExists} "${FILE}"
    GetTempFileName $R2 "${DIR}"
    Delete $R2
    Rename "${FILE}" $R2
    ${If} $MultiUser.InstallMode == AllUsers
      Delete /REBOOTOK $R2
    ${EndIf}
  ${EndIf}
!macroend

; What earlier runs moved aside and could not remove, removed now; the
; per-user logon sweep is rewritten at the end where it is still needed.
!macro SweepLeftovers
  Delete "$INSTDIR\bin\*.tmp"
  Delete "$INSTDIR\bin-x86\*.tmp"
  Delete "$INSTDIR\bin-arm64\*.tmp"
  ${If} $MultiUser.InstallMode == CurrentUser
    DeleteRegValue HKCU "${RUNONCE_KEY}" "${SWEEP_VALUE}"
  ${EndIf}
!macroend

; For one user, what is still held: removed at the next logon by this
; folder's uninstaller (un.Sweep), with the folders where they end up
; empty. No command interpreter reads the line, which names the folder.
; Windows runs no Run or RunOnce line over 260 characters: where the line
; would be longer, nothing is scheduled and the next install or uninstall
; removes them. Sets $R3 to 1 when the sweep is scheduled, else to 0.
!macro ScheduleSweep
  StrCpy $R3 0
  ${If} $MultiUser.InstallMode == CurrentUser
    ${If} ${FileExists} "$INSTDIR\bin\*.tmp"
    ${OrIf} ${FileExists} "$INSTDIR\bin-x86\*.tmp"
    ${OrIf} ${FileExists} "$INSTDIR\bin-arm64\*.tmp"
      StrCpy $R4 '"$INSTDIR\uninstall.exe" /S /Sweep'
      StrLen $R5 $R4
      ${If} $R5 <= 260
        WriteRegStr HKCU "${RUNONCE_KEY}" "${SWEEP_VALUE}" $R4
        StrCpy $R3 1
      ${Else}
        DetailPrint "Files still in use stay in $INSTDIR until the next install or uninstall: the folder's name is too long for Windows to run a cleanup at the next logon."
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; The files of one bitness into DIR, and its DLL registered.
!macro InstallBitness DIR FILES REGSVR32
  SetOutPath "$INSTDIR\${DIR}"
  ${If} ${FileExists} "$INSTDIR\${DIR}\VfkThumbDll.dll"
    !insertmacro MoveAside "$INSTDIR\${DIR}\VfkThumbDll.dll" "$INSTDIR\${DIR}"
  ${EndIf}
  File "${FILES}\bin\VfkThumbDll.dll"
  File "${FILES}\bin\vfkthumb.exe"
  !insertmacro Regsvr32 "${REGSVR32}" "" "$INSTDIR\${DIR}\VfkThumbDll.dll"
  ${If} $R1 != 0
    Abort "VfkThumbDll.dll in $INSTDIR\${DIR} could not be registered (regsvr32: $R1)"
  ${EndIf}
!macroend

Section "vfkthumb"
  !insertmacro SweepLeftovers
  SetOutPath "$INSTDIR\share\vfkthumb"
  File "${FILES64}\share\vfkthumb\sample.vfk"
  File "${FILES64}\share\vfkthumb\sample.vfq"
  ${If} ${RunningX64}
    ; Windows without its 32-bit half (WoW64) runs no 32-bit program. The
    ; 64-bit DLL is registered last: where one view holds both bitnesses'
    ; classes (Wine's per-user classes), it is the one Explorer needs.
    ${If} ${FileExists} "$WINDIR\SysWOW64\regsvr32.exe"
      !insertmacro InstallBitness bin-x86 "${FILES32}" "$WINDIR\SysWOW64\regsvr32.exe"
    ${EndIf}
    ${If} ${IsNativeARM64}
      !insertmacro InstallBitness bin-arm64 "${FILESARM64}" "$WINDIR\System32\regsvr32.exe"
    ${Else}
      !insertmacro InstallBitness bin "${FILES64}" "$WINDIR\System32\regsvr32.exe"
    ${EndIf}
  ${Else}
    !insertmacro InstallBitness bin "${FILES32}" "$WINDIR\System32\regsvr32.exe"
  ${EndIf}
  !insertmacro ScheduleSweep

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "vfkthumb"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
SectionEnd

; Unregisters one bitness's DLL, in registry view VIEW; where a class still
; names it, registers AGAIN (a bitness already unregistered: "" for none)
; and stops, removing nothing. With no scope (no Uninstall entry and no
; class names this folder: a stale copy of an install moved elsewhere)
; nothing is unregistered: the classes are another install's.
!macro UnregisterBitness DIR REGSVR32 VIEW AGAIN AGAIN_REGSVR32
  ${If} ${FileExists} "$INSTDIR\${DIR}\VfkThumbDll.dll"
  ${AndIf} $Scope != ""
    !insertmacro Regsvr32 "${REGSVR32}" /u "$INSTDIR\${DIR}\VfkThumbDll.dll"
    !insertmacro NamedByAClass "$INSTDIR\${DIR}" ${VIEW}
    ${If} $R3 == 1
      !if "${AGAIN}" != ""
        ${If} ${FileExists} "$INSTDIR\${AGAIN}\VfkThumbDll.dll"
          !insertmacro Regsvr32 "${AGAIN_REGSVR32}" "" "$INSTDIR\${AGAIN}\VfkThumbDll.dll"
        ${EndIf}
      !endif
      SetErrorLevel 2
      Abort "VfkThumbDll.dll in $INSTDIR\${DIR} could not be unregistered (regsvr32: $R1); nothing was removed."
    ${EndIf}
  ${EndIf}
!macroend

; Removes one bitness's files; what a process holds goes later.
!macro RemoveBitness DIR
  !insertmacro MoveAside "$INSTDIR\${DIR}\VfkThumbDll.dll" "$INSTDIR\${DIR}"
  !insertmacro MoveAside "$INSTDIR\${DIR}\vfkthumb.exe" "$INSTDIR\${DIR}"
  RMDir "$INSTDIR\${DIR}"
!macroend

Section "Uninstall"
  !insertmacro SweepLeftovers
  ; The Uninstall entry goes only where it names this folder.
  ReadRegStr $R4 SHCTX "${UNINSTALL_KEY}" InstallLocation
  !insertmacro SameFolder "$INSTDIR" $R4
  StrCpy $5 $R7
  ${If} ${RunningX64}
    !insertmacro UnregisterBitness bin-x86 "$WINDIR\SysWOW64\regsvr32.exe" 32 "" ""
    ${If} ${IsNativeARM64}
      !insertmacro UnregisterBitness bin-arm64 "$WINDIR\System32\regsvr32.exe" 64 bin-x86 \
        "$WINDIR\SysWOW64\regsvr32.exe"
      !insertmacro RemoveBitness bin-arm64
    ${Else}
      !insertmacro UnregisterBitness bin "$WINDIR\System32\regsvr32.exe" 64 bin-x86 \
        "$WINDIR\SysWOW64\regsvr32.exe"
    ${EndIf}
    !insertmacro RemoveBitness bin-x86
  ${Else}
    !insertmacro UnregisterBitness bin "$WINDIR\System32\regsvr32.exe" 32 "" ""
  ${EndIf}
  !insertmacro RemoveBitness bin
  Delete "$INSTDIR\share\vfkthumb\sample.vfk"
  Delete "$INSTDIR\share\vfkthumb\sample.vfq"
  RMDir "$INSTDIR\share\vfkthumb"
  RMDir "$INSTDIR\share"
  ; The logon sweep is this uninstaller, which then stays till it runs.
  !insertmacro ScheduleSweep
  ${If} $R3 == 0
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}
  ${If} $MultiUser.InstallMode == AllUsers
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    RMDir "$INSTDIR"
  ${EndIf}
  ${If} $5 == 1
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
