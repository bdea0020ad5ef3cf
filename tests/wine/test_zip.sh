#!/usr/bin/env bash
# vastreme-windows.zip: one folder "vastreme" with the programs (64-bit: the
# program and the screensaver for the GUI, vastreme-text for the console,
# needing no DLL beyond those Windows ships), the sample, and README.txt and LICENSE.txt with CR LF line ends;
# unpacked elsewhere, its programs run.
# Usage: test_zip.sh WINDOWS_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
zip="$(realpath "$1")/vastreme-windows.zip"
[[ -f $zip ]] || fail "no $zip"
work=$(mktemp -d "${TMPDIR:-/tmp}/vastreme-zip-XXXXXX")
trap 'end_wine; rm -rf "$work"' EXIT
cmake -E chdir "$work" cmake -E tar xf "$zip"
listed=$(cd "$work" && find . -type f | sort | tr '\n' ' ')
[[ $listed == "./vastreme/LICENSE.txt ./vastreme/README.txt ./vastreme/UnicodeGB.txt ./vastreme/vastreme-text.exe ./vastreme/vastreme.exe ./vastreme/vastreme.scr " ]] ||
    fail "the zip holds: $listed"
for text in README.txt LICENSE.txt; do
    lines=$(wc -l <"$work/vastreme/$text")
    crlf=$(grep -c $'\r$' "$work/vastreme/$text" || true)
    [[ $lines -gt 0 && $crlf -eq $lines ]] || fail "$text: $crlf of $lines lines end in CR LF"
done
cmp "$work/vastreme/UnicodeGB.txt" "$(dirname "$0")/../../data/UnicodeGB.txt" || fail "the sample differs"

# What Windows itself ships: the programs need no runtime DLL of their own.
system_dlls=" KERNEL32.dll USER32.dll GDI32.dll OPENGL32.dll GLU32.dll SHELL32.dll WINMM.dll msvcrt.dll ole32.dll ADVAPI32.dll comdlg32.dll "
check_program() { # NAME SUBSYSTEM
    local headers dll
    headers=$(x86_64-w64-mingw32-objdump -p "$work/vastreme/$1")
    grep -q "^Magic.*020b" <<<"$headers" || fail "$1 is not a 64-bit (PE32+) program"
    grep -q "^Subsystem.*($2)" <<<"$headers" || fail "$1 is not a $2 program"
    for dll in $(sed -n 's/^\tDLL Name: //p' <<<"$headers"); do
        [[ $system_dlls == *" $dll "* ]] || fail "$1 needs $dll, which Windows does not ship"
    done
}
check_program vastreme.exe "Windows GUI"
check_program vastreme-text.exe "Windows CUI"
check_program vastreme.scr "Windows GUI"

version=$(run_windows "$work/vastreme/vastreme-text.exe" --version | tr -d '\r')
[[ $version =~ ^vastreme-text\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "vastreme-text.exe --version: $version"
echo "the zip: $listed"
