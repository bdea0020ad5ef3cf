#!/usr/bin/env bash
# vastreme-text.exe makes the same bytes as vastreme-text on Linux from the
# same UTF-8 text, GB2312's own codes included; invalid UTF-8 writes nothing;
# and it writes where its output leads, as on Linux (the table at the end).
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

# Where -o leads. Wine 8.0 makes no Windows symbolic links (CreateSymbolicLinkW
# does nothing, FSCTL_SET_REPARSE_POINT is not supported), but follows a Unix
# link in its drives in every call; so these are Unix links, each case made
# afresh in a folder of its own: what is there, the -o PATH, where the codes
# must land, the exit status and what is said. The link stays a link, its
# file replaced whole (a new inode); a FIFO with a reader gets the codes and
# stays a FIFO; a device made here by mknod (as root only) is written to and
# stays a device; a folder writes nothing. A dangling Unix link looks missing
# to every Windows call under Wine, so it is not a case here.
poem_codes="$work/linux.txt"
targets="$work/targets"
listing() { (cd "$targets" && find . -path "./$1" -prune -o -printf '%p %y %l %i\n' | sort); }
while IFS='|' read -r name setup path lands expected said; do
    rm -rf "$targets"
    mkdir -p "$targets/home" "$targets/repo/a" "$targets/repo/b"
    if [[ $setup == *mknod* ]] && { ((EUID != 0)) || ! (cd "$targets" && eval "$setup"); }; then
        echo "vastreme-text.exe -o, $name: skipped, mknod needs root"
        continue
    fi
    [[ $setup == *mknod* ]] || (cd "$targets" && eval "$setup") || fail "$name: could not make what is there"
    before=$(listing "$lands")
    inode=$(stat -c %i "$targets/$lands" 2>/dev/null || true)
    reader=""
    if [[ -p $targets/$lands ]]; then
        timeout 60 cat "$targets/$lands" >"$work/received" &
        reader=$!
    fi
    status=0
    (cd "$targets" && run_windows "$1/vastreme-text.exe" -o "$path" ../poem.txt) \
        >"$work/said.out" 2>"$work/said.err" || status=$?
    [[ -z $reader ]] || wait "$reader" || fail "$name: the FIFO's reader was not ended by the writer"
    got=$(tr -d '\r' <"$work/said.out"; tr -d '\r' <"$work/said.err")
    [[ $status -eq $expected ]] || fail "$name: status $status, expected $expected: $got"
    [[ $got == *"$said"* ]] || fail "$name: said '$got', expected '$said'"
    [[ $(listing "$lands") == "$before" ]] || fail "$name: other names changed: $(listing "$lands")"
    file="$targets/$lands"
    if [[ -n $reader ]]; then
        cmp -s "$work/received" "$poem_codes" || fail "$name: the reader got $(od -An -tx1 "$work/received" | head -2)"
        [[ -p $file ]] || fail "$name: the FIFO is no longer one"
    elif [[ $setup == *mknod*$lands* ]]; then
        [[ -c $file ]] || fail "$name: the device is no longer one"
    elif ((expected == 0)); then
        [[ -f $file && ! -L $file ]] || fail "$name: no file at $lands"
        cmp -s "$file" "$poem_codes" || fail "$name: wrong bytes in $lands"
        [[ $(stat -c %i "$file") != "$inode" ]] || fail "$name: $lands was written in place, not replaced whole"
    fi
    (cd "$targets" && find . -name '.vastreme-text-*' | grep -q .) && fail "$name: a temporary file was left"
    echo "vastreme-text.exe -o, $name: as on Linux"
done <<'EOF'
file|echo old >home/out.txt|home/out.txt|home/out.txt|0|wrote
link|echo old >home/real.txt; ln -s real.txt home/out.txt|home/out.txt|home/real.txt|0|wrote
chain of links|echo old >home/real.txt; ln -s one home/out.txt; ln -s two home/one; ln -s real.txt home/two|home/out.txt|home/real.txt|0|wrote
link into another folder|echo old >repo/a/real.txt; ln -s ../repo/a/real.txt home/out.txt|home/out.txt|repo/a/real.txt|0|wrote
links through folders|echo old >repo/b/real.txt; ln -s ../repo/a/link home/out.txt; ln -s ../b/real.txt repo/a/link|home/out.txt|repo/b/real.txt|0|wrote
FIFO with a reader|mkfifo home/out.txt|home/out.txt|home/out.txt|0|wrote
folder|:|repo|-|1|cannot write 'repo': Is a directory
link to a folder|ln -s ../repo/a home/out.txt|home/out.txt|-|1|cannot write 'home/out.txt': Is a directory
null-like device|mknod home/out c 1 3|home/out|home/out|0|wrote
full-like device|mknod home/out c 1 7|home/out|home/out|1|cannot write 'home/out': No space left on device
link to a full-like device|mknod repo/a/full c 1 7; ln -s ../repo/a/full home/out|home/out|repo/a/full|1|cannot write 'home/out': No space left on device
EOF
