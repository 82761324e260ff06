; quarv-setup.exe: installs quarv.ax for 64-bit and 32-bit hosts and registers
; each module with the regsvr32 of its own architecture (on 32-bit Windows
; only the 32-bit one), adds an uninstaller and an entry in the installed
; programs, and runs silently with /S. The uninstaller unregisters both and
; removes every file the installer wrote. The user's settings (HKCU
; "Software\Vomb\quarv") are the user's and stay.
;
; makensis -DMODULE64=... -DMODULE32=... -DOUTFILE=... -DVERSION=1.5.2.0
Unicode true
!include LogicLib.nsh
!include x64.nsh

!ifndef MODULE64 | MODULE32 | OUTFILE | VERSION
!error "MODULE64, MODULE32, OUTFILE and VERSION must be defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\quarv"

Name "quarv"
OutFile "${OUTFILE}"
; "Program Files" of the machine's own kind (the same as $PROGRAMFILES on a
; 32-bit Windows); /D= picks another folder.
InstallDir "$PROGRAMFILES64\quarv"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "quarv"
VIAddVersionKey "FileDescription" "quarv setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; regsvr32 of one architecture (64 or 32) with /s and the given switches on
; a module; a failure ends the installation with a message and exit code 2.
!macro Regsvr32 ARCH SWITCHES MODULE
    ${If} "${ARCH}" == "64"
        ${DisableX64FSRedirection}
        ExecWait '"$WINDIR\System32\regsvr32.exe" /s ${SWITCHES} "${MODULE}"' $0
        ${EnableX64FSRedirection}
    ${ElseIf} ${RunningX64}
        ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" /s ${SWITCHES} "${MODULE}"' $0
    ${Else}
        ExecWait '"$WINDIR\System32\regsvr32.exe" /s ${SWITCHES} "${MODULE}"' $0
    ${EndIf}
!macroend

Section "quarv"
    SetOutPath "$INSTDIR\x86"
    File "/oname=quarv.ax" "${MODULE32}"
    !insertmacro Regsvr32 32 "" "$INSTDIR\x86\quarv.ax"
    ${If} $0 != 0
        SetErrorLevel 2
        MessageBox MB_ICONSTOP|MB_OK "The 32-bit quarv.ax could not be registered (regsvr32: $0)." /SD IDOK
        Abort
    ${EndIf}
    ${If} ${RunningX64}
        SetOutPath "$INSTDIR\x64"
        File "/oname=quarv.ax" "${MODULE64}"
        !insertmacro Regsvr32 64 "" "$INSTDIR\x64\quarv.ax"
        ${If} $0 != 0
            SetErrorLevel 2
            MessageBox MB_ICONSTOP|MB_OK "The 64-bit quarv.ax could not be registered (regsvr32: $0)." /SD IDOK
            Abort
        ${EndIf}
        SetRegView 64
    ${EndIf}
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "quarv (DirectShow 4:2:0 to 4:2:2 converter)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "quarv"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; A module that will not unregister is still removed: nothing of it may
    ; stay behind.
    ${If} ${RunningX64}
        !insertmacro Regsvr32 64 "/u" "$INSTDIR\x64\quarv.ax"
        Delete "$INSTDIR\x64\quarv.ax"
        RMDir "$INSTDIR\x64"
    ${EndIf}
    !insertmacro Regsvr32 32 "/u" "$INSTDIR\x86\quarv.ax"
    Delete "$INSTDIR\x86\quarv.ax"
    RMDir "$INSTDIR\x86"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
