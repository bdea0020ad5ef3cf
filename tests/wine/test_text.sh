#!/usr/bin/env bash
# vastreme-text.exe makes the same bytes as vastreme-text on Linux from the
# same UTF-8 text, GB2312's own codes included; invalid UTF-8 writes nothing.
# Usage: test_text.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vastreme-text-XXXXXX")
trap 'end_wine; rm -rf "$work"' EXIT
cd "$work"
# A poem, CR LF line ends, full-width and ASCII text, the two symbols where
# GB2312 and GBK differ (U+2015, U+30FB; U+2014 and U+00B7 are GBK's), a GBK
# character outside GB2312 (U+4E02) and an emoji, which is left out.
printf '\xef\xbb\xbf床前明月光，\r\n疑是地上霜。\nA b-1 \xe2\x80\x95\xe3\x83\xbb\xe2\x80\x94\xc2\xb7\xe4\xb8\x82\xf0\x9f\x98\x80end\n' >poem.txt
"$2/vastreme-text" -o linux.txt poem.txt 2>linux.err
run_windows "$1/vastreme-text.exe" -o windows.txt poem.txt >windows.out 2>windows.err
cmp linux.txt windows.txt || fail "the Windows file differs: $(od -An -tx1 windows.txt | head -3)"
[[ -s linux.txt ]] || fail "nothing made"
grep -q "poem.txt:3:.*U+1F600" windows.err || fail "the emoji was not reported: $(cat windows.err)"
grep -q "wrote" windows.out || fail "no report of the file written: $(cat windows.out)"
# To standard output: the same bytes, with no CR put before a 0x0A byte.
run_windows "$1/vastreme-text.exe" -o - poem.txt >stdout.txt 2>/dev/null
cmp linux.txt stdout.txt || fail "-o - differs: $(od -An -tx1 stdout.txt | head -3)"

# Invalid UTF-8: a message, status 1, and no file.
printf '\xe5\xba\x8a\xff\n' >bad.txt
status=0
run_windows "$1/vastreme-text.exe" -o bad-out.txt bad.txt 2>bad.err || status=$?
[[ $status -eq 1 ]] || fail "invalid UTF-8 gave status $status"
[[ ! -e bad-out.txt ]] || fail "invalid UTF-8 wrote a file"
grep -q "invalid UTF-8" bad.err || fail "no message for invalid UTF-8: $(cat bad.err)"
ls -A | grep -q vastreme-text- && fail "a temporary file was left: $(ls -A)"

# The default file: %APPDATA%\vastreme\UnicodeGB.txt, its folder made.
run_windows "$1/vastreme-text.exe" poem.txt >default.out 2>/dev/null
appdata=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/vastreme/UnicodeGB.txt' | head -1)
[[ -n $appdata ]] || fail "no %APPDATA%\\vastreme\\UnicodeGB.txt: $(cat default.out)"
cmp linux.txt "$appdata" || fail "the default file differs"
echo "vastreme-text.exe: $(wc -c <windows.txt) bytes, the same as on Linux"
