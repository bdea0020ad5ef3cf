; vastreme-setup.exe: 3D Zindelor installed for the user who runs it, with no
; administrator: the programs under %LOCALAPPDATA%\Programs\vastreme, a
; Start-menu shortcut, optionally the user's screensaver, and an entry in
; "Apps & features" whose uninstaller takes back what was added.
; Built by CMake (the "installer" target) with
;   makensis -DVERSION=... -DFILES=<the zip's folder> -DICON=... -DOUTFILE=...

; A 64-bit installer for 64-bit programs: it runs wherever they do.
Target amd64-unicode
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vastreme"
!define DESKTOP_KEY "Control Panel\Desktop"

Name "3D Zindelor"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\vastreme"
SetCompressor /SOLID lzma
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "3D Zindelor"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "3D Zindelor setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "See LICENSE.txt"

Section "3D Zindelor" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${FILES}\vastreme.exe"
  File "${FILES}\vastreme.scr"
  File "${FILES}\vastreme-text.exe"
  File "${FILES}\UnicodeGB.txt"
  File "${FILES}\README.txt"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The user's own folder, where vastreme-text and the screensaver's
  ; settings write UnicodeGB.txt: the shortcut starts the program there.
  ; Until the user chooses a text, it holds a copy of the sample, whose time
  ; is noted so that the uninstaller takes it back only while unchanged.
  CreateDirectory "$APPDATA\vastreme"
  ${IfNot} ${FileExists} "$APPDATA\vastreme\UnicodeGB.txt"
    CopyFiles /SILENT "$INSTDIR\UnicodeGB.txt" "$APPDATA\vastreme"
    GetFileTime "$APPDATA\vastreme\UnicodeGB.txt" $0 $1
    WriteRegStr HKCU "${UNINSTALL_KEY}" "SampleCopyTime" "$0 $1"
  ${EndIf}
  SetOutPath "$APPDATA\vastreme"
  CreateShortcut "$SMPROGRAMS\3D Zindelor.lnk" "$INSTDIR\vastreme.exe" "" "$INSTDIR\vastreme.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "3D Zindelor"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The 3D Vastreme developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vastreme.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A per-user install cannot put the screensaver in the system folder, where
; Windows' Screen Saver settings look for them; naming it as the user's
; chosen screensaver is what right-clicking it and choosing "Install" does.
Section "Make it my screensaver" SectionScreensaver
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$INSTDIR\vastreme.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\vastreme.exe"
  Delete "$INSTDIR\vastreme.scr"
  Delete "$INSTDIR\vastreme-text.exe"
  Delete "$INSTDIR\UnicodeGB.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\3D Zindelor.lnk"

  ; The screensaver setting, while it still names ours.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$INSTDIR\vastreme.scr"
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${EndIf}

  ; The sample copied into the user's folder, unless the user's own text
  ; has taken its place since; the folder only if nothing else is in it.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "SampleCopyTime"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$APPDATA\vastreme\UnicodeGB.txt"
    GetFileTime "$APPDATA\vastreme\UnicodeGB.txt" $1 $2
    ${If} "$1 $2" == $0
      Delete "$APPDATA\vastreme\UnicodeGB.txt"
      RMDir "$APPDATA\vastreme"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
