; keskade-setup.exe: installs the applet and its host, registers the applet
; with the control panel, writes the product key and makes the key folder.
; Its uninstaller removes the program and its registrations only: the product
; key, the key folder and every key file and backup stay.
;
; Built by the windows preset's target keskade-setup, which passes every path
; absolute, since makensis runs from this folder:
;   makensis -WX -DVERSION=X.Y.Z -DCPL=... -DCONTROL=... -DICON=... -DOUTFILE=... keskade-setup.nsi
;
; Silent, for deployment tools:
;   keskade-setup.exe /S [/KEYDIR=DIR] [/NAME=TEXT] [/COMPANY=TEXT] [/D=FOLDER]
; (/D= last, unquoted); exit status 0 when installed, 2 when KeyDir is
; refused (nothing is installed), 3 when the key folder cannot be made.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include nsDialogs.nsh

!define PRODUCT "Vorlane Keskade"
!define PUBLISHER "Tessorin"
; The key the applet reads (applet/settings.h, ProductKeyPath).
!define PRODUCT_KEY "Software\Tessorin\Vorlane Keskade\1.0"
!define CPLS_KEY "Software\Microsoft\Windows\CurrentVersion\Control Panel\Cpls"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlane Keskade"
!define OWNER_KEY "Software\Microsoft\Windows NT\CurrentVersion"
; A user's key file is KEYDIR\NAME.key, at most 259 bytes with a name of up
; to 79: the folder has at most 259 - 1 - 79 - 4 bytes.
!define KEYDIR_LIMIT 175
!define CP_ACP 0
!define WC_NO_BEST_FIT_CHARS 0x400

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "${PRODUCT}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey FileDescription "${PRODUCT} Setup"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey LegalCopyright "${PUBLISHER}"

Var LastFolder ; the folder of the install this one upgrades, "" on a first install
Var KeyDir
Var OwnerName
Var OwnerCompany
Var KeyDirEdit
Var NameEdit
Var CompanyEdit

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
Page custom SettingsPage SettingsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; $R0 := the product key's value $R1, or $R2 when the value is missing.
Function ReadProductValue
  ClearErrors
  ReadRegStr $R0 HKLM "${PRODUCT_KEY}" $R1
  ${If} ${Errors}
    StrCpy $R0 $R2
  ${EndIf}
FunctionEnd

; $R0 := the value of the option $R1 (such as "/NAME=") on the command line,
; else $R0 as it was. Arguments are split at spaces outside double quotes,
; whose quotes then go, so /NAME="A B" and "/NAME=A B" both give A B.
Function ReadOption
  ${GetParameters} $R2
  StrLen $R3 $R2
  StrLen $R6 $R1
  StrCpy $R4 "" ; the argument so far
  StrCpy $R5 0 ; 1 inside double quotes
  ${For} $R7 0 $R3
    StrCpy $R8 $R2 1 $R7
    ${If} $R8 == '"'
      IntOp $R5 1 - $R5
    ${ElseIf} $R8 == ""
    ${OrIf} "$R8$R5" == " 0"
      StrCpy $R9 $R4 $R6
      ${If} $R9 == $R1
        StrCpy $R0 $R4 "" $R6
      ${EndIf}
      StrCpy $R4 ""
    ${Else}
      StrCpy $R4 "$R4$R8"
    ${EndIf}
  ${Next}
FunctionEnd

; Each setting is the command line's, else the product key's, else the default.
!macro Setting VAR VALUE_NAME OPTION DEFAULT
  StrCpy $R1 "${VALUE_NAME}"
  StrCpy $R2 "${DEFAULT}"
  Call ReadProductValue
  StrCpy $R1 "${OPTION}"
  Call ReadOption
  StrCpy ${VAR} $R0
!macroend

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ReadRegStr $LastFolder HKLM "${UNINSTALL_KEY}" InstallLocation
  ${If} $LastFolder != ""
    StrCpy $INSTDIR $LastFolder
  ${EndIf}
  ReadRegStr $OwnerName HKLM "${OWNER_KEY}" RegisteredOwner
  ReadRegStr $OwnerCompany HKLM "${OWNER_KEY}" RegisteredOrganization
  !insertmacro Setting $KeyDir KeyDir "/KEYDIR=" "$APPDATA\${PUBLISHER}\${PRODUCT}\Keys"
  !insertmacro Setting $OwnerName Name "/NAME=" $OwnerName
  !insertmacro Setting $OwnerCompany Company "/COMPANY=" $OwnerCompany
  ${If} ${Silent}
    Call CheckKeyDir
    ${If} $R9 != ""
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; An upgrade goes into the folder of the install it replaces.
Function SkipFolderOnUpgrade
  ${If} $LastFolder != ""
    Abort
  ${EndIf}
FunctionEnd

; $R0 := 1 when $R1 is an ASCII letter, else 0.
Function IsLetter
  StrCpy $R2 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
  StrCpy $R0 0
  ${For} $R3 0 51
    StrCpy $R4 $R2 1 $R3
    ${If} $R4 S== $R1
      StrCpy $R0 1
    ${EndIf}
  ${Next}
FunctionEnd

; $R0 := the number of names in the path $R1 (NAME\NAME...), or -1 when one
; is empty, "." or "..", or holds a character no file name may hold.
Function CountNames
  StrCpy $R0 0
  StrCpy $R2 "" ; the name so far
  StrLen $R3 $R1
  ${For} $R4 0 $R3
    StrCpy $R5 $R1 1 $R4
    ${If} $R5 == "\"
    ${OrIf} $R4 == $R3
      ${If} $R2 == ""
      ${OrIf} $R2 == "."
      ${OrIf} $R2 == ".."
        StrCpy $R0 -1
        Return
      ${EndIf}
      IntOp $R0 $R0 + 1
      StrCpy $R2 ""
    ${ElseIf} $R5 == "/"
    ${OrIf} $R5 == ":"
    ${OrIf} $R5 == "*"
    ${OrIf} $R5 == "?"
    ${OrIf} $R5 == '"'
    ${OrIf} $R5 == "<"
    ${OrIf} $R5 == ">"
    ${OrIf} $R5 == "|"
      StrCpy $R0 -1
      Return
    ${Else}
      StrCpy $R2 "$R2$R5"
    ${EndIf}
  ${Next}
FunctionEnd

; $R9 := why $KeyDir is refused, or "" when it is taken, once its trailing
; backslashes are gone. The applet reads KeyDir in the ANSI code page, where
; a character outside it would read as "?" and every new user would fail.
Function CheckKeyDir
  ${DoWhile} $KeyDir != ""
    StrCpy $R0 $KeyDir 1 -1
    ${If} $R0 != "\"
      ${Break}
    ${EndIf}
    StrCpy $KeyDir $KeyDir -1
  ${Loop}
  StrCpy $R9 ""
  StrCpy $R6 $KeyDir 2
  ${If} $R6 == "\\"
    StrCpy $R1 $KeyDir "" 2
    StrCpy $R7 3 ; the server, the share and a folder in it
  ${Else}
    StrCpy $R1 $KeyDir 1
    Call IsLetter
    StrCpy $R6 $KeyDir 1 1
    ${If} $R0 != 1
    ${OrIf} $R6 != ":"
      StrCpy $R9 "The key folder must be a full path: a drive and a folder (C:\Keys) or a share and a folder (\\server\share\Keys)."
      Return
    ${EndIf}
    StrCpy $R6 $KeyDir 1 2
    ${If} $R6 != "\"
    ${AndIf} $R6 != ""
      StrCpy $R9 "The key folder must be a full path: a drive and a folder (C:\Keys) or a share and a folder (\\server\share\Keys)."
      Return
    ${EndIf}
    StrCpy $R1 $KeyDir "" 3
    StrCpy $R7 1 ; a folder on the drive
  ${EndIf}
  ${If} $R1 == ""
    StrCpy $R0 0
  ${Else}
    Call CountNames
  ${EndIf}
  ${If} $R0 < 0
    StrCpy $R9 `The key folder's path holds an empty name, "." or "..", or one of the characters / : * ? " < > | that no folder name may hold.`
  ${ElseIf} $R0 < $R7
    StrCpy $R9 "The key folder cannot be the root of a drive or of a share: name a folder in it."
  ${Else}
    StrCpy $R0 $KeyDir
    System::Call 'kernel32::WideCharToMultiByte(i${CP_ACP},i${WC_NO_BEST_FIT_CHARS},wR0,i-1,p0,i0,p0,*i0R8)i.R7'
    IntOp $R7 $R7 - 1 ; the terminating zero
    ${If} $R8 != 0
    ${OrIf} $R7 < 0
      StrCpy $R9 "The key folder's path holds a character that is not in this system's ANSI code page, in which the applet reads it. Choose a path without it."
    ${ElseIf} $R7 > ${KEYDIR_LIMIT}
      StrCpy $R9 "The key folder's path is $R7 characters long: it may have at most ${KEYDIR_LIMIT}, so that every user's key file name fits."
    ${EndIf}
  ${EndIf}
FunctionEnd

Function SettingsPage
  !insertmacro MUI_HEADER_TEXT "Settings" "Where the users' key files are kept, and the name and company the first user starts from."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 12u "&Key folder (KeyDir):"
  Pop $0
  ${NSD_CreateText} 0 13u -62u 12u $KeyDir
  Pop $KeyDirEdit
  ${NSD_CreateBrowseButton} -58u 12u 58u 14u "B&rowse..."
  Pop $0
  ${NSD_OnClick} $0 BrowseKeyDir
  ${NSD_CreateLabel} 0 36u 100% 12u "&Name:"
  Pop $0
  ${NSD_CreateText} 0 49u 100% 12u $OwnerName
  Pop $NameEdit
  ${NSD_CreateLabel} 0 72u 100% 12u "&Company:"
  Pop $0
  ${NSD_CreateText} 0 85u 100% 12u $OwnerCompany
  Pop $CompanyEdit
  ${NSD_SetFocus} $KeyDirEdit
  nsDialogs::Show
FunctionEnd

Function BrowseKeyDir
  ${NSD_GetText} $KeyDirEdit $0
  nsDialogs::SelectFolderDialog "Choose the folder of the users' key files." $0
  Pop $0
  ${If} $0 != error
    ${NSD_SetText} $KeyDirEdit $0
  ${EndIf}
FunctionEnd

Function SettingsPageLeave
  ${NSD_GetText} $KeyDirEdit $KeyDir
  ${NSD_GetText} $NameEdit $OwnerName
  ${NSD_GetText} $CompanyEdit $OwnerCompany
  Call CheckKeyDir
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION $R9
    Abort
  ${EndIf}
  ${NSD_SetText} $KeyDirEdit $KeyDir
FunctionEnd

; Writes the product key's value $R1 := $R2 unless it holds that text
; already, so that an upgrade leaves every value as it was, type and all.
Function WriteProductValue
  ClearErrors
  ReadRegStr $R0 HKLM "${PRODUCT_KEY}" $R1
  ${If} ${Errors}
  ${OrIf} $R0 S!= $R2
    WriteRegStr HKLM "${PRODUCT_KEY}" $R1 $R2
  ${EndIf}
FunctionEnd

!macro ProductValue VALUE_NAME VALUE
  StrCpy $R1 "${VALUE_NAME}"
  StrCpy $R2 "${VALUE}"
  Call WriteProductValue
!macroend

; A program file that a process has loaded (the applet open in the control
; panel, the host running) cannot be replaced, but it can be renamed: it goes
; aside under a fresh name in its folder and is deleted at the next start.
!macro SetAsideIfLoaded UN
  Function ${UN}SetAsideIfLoaded
    ${If} ${FileExists} $R1
      ClearErrors
      Delete $R1
      ${If} ${Errors}
        GetTempFileName $R2 $INSTDIR
        Delete $R2
        Rename $R1 $R2
        Delete /REBOOTOK $R2
        DetailPrint "$R1 is in use: set aside as $R2 until the next start"
      ${EndIf}
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro SetAsideIfLoaded ""
!insertmacro SetAsideIfLoaded "un."

!macro RemoveProgramFile UN NAME
  StrCpy $R1 "$INSTDIR\${NAME}"
  Call ${UN}SetAsideIfLoaded
!macroend

Section
  SetRegView 64
  SetShellVarContext all
  ; The key folder first, so that nothing is installed when it cannot be made.
  CreateDirectory $KeyDir
  ${IfNot} ${FileExists} "$KeyDir\*.*"
    SetErrorLevel 3
    DetailPrint "The key folder $KeyDir cannot be made."
    MessageBox MB_OK|MB_ICONSTOP "The key folder $KeyDir cannot be made." /SD IDOK
    Abort
  ${EndIf}

  SetOutPath $INSTDIR
  !insertmacro RemoveProgramFile "" keskade.cpl
  !insertmacro RemoveProgramFile "" keskade-control.exe
  File "/oname=keskade.cpl" "${CPL}"
  File "/oname=keskade-control.exe" "${CONTROL}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  !insertmacro ProductValue KeyDir $KeyDir
  !insertmacro ProductValue Name $OwnerName
  !insertmacro ProductValue Company $OwnerCompany
  WriteRegStr HKLM "${CPLS_KEY}" "${PRODUCT}" "$INSTDIR\keskade.cpl"

  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\keskade.cpl,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation $INSTDIR
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
  ${GetSize} $INSTDIR "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" EstimatedSize $0
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section Uninstall
  !insertmacro RemoveProgramFile "un." keskade.cpl
  !insertmacro RemoveProgramFile "un." keskade-control.exe
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK $INSTDIR
  DeleteRegValue HKLM "${CPLS_KEY}" "${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
