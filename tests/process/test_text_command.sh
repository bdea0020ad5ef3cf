# vastreme-text as a user runs it: where the glyph code file goes (the XDG
# data folder, -o PATH, standard output), its exact bytes, what is said on
# success and for each failure with which exit status, and that a failed run
# leaves an existing file as it was and no temporary file behind. No display.
source "$2/tests/process/lib.sh"

TEXT="$(dirname "$APP")/vastreme-text"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(dirname "$APP")/CMakeCache.txt")
umask 002 # folders are made 0755 whatever it allows; files follow it
input="$WORK/input"
mkdir -p "$input"
cd "$input" || exit 1
unset XDG_DATA_HOME

# Runs the command in $input with standard input from /dev/null unless
# redirected; sets STATUS and leaves its output in $WORK/stdout and $WORK/stderr.
run() {
    "$TEXT" "$@" >"$WORK/stdout" 2>"$WORK/stderr"
    STATUS=$?
}
out() { cat "$WORK/stdout"; }
err() { cat "$WORK/stderr"; }
# Names left in folder $1 besides the ones expected: temporary files, say.
others() {
    local folder=$1
    shift
    ls -A "$folder" | grep -vxF -f <(printf '%s\n' "$@")
}

# The poem: CR LF, a lone LF at the end; and its codes, as iconv gives them.
printf '春眠不觉晓，\r\n处处闻啼鸟。\n' >poem.txt
printf '\xb4\xba\xc3\xdf\xb2\xbb\xbe\xf5\xcf\xfe\xa3\xac\xb4\xa6\xb4\xa6\xce\xc5\xcc\xe4\xc4\xf1\xa1\xa3' \
    >"$WORK/poem.codes"

# --help and --version.
run --help </dev/null
expect_eq "$STATUS" 0 "--help status"
[[ $(out | head -1) == "Usage: vastreme-text [-o PATH] [FILE]" ]] || fail "--help synopsis: $(out | head -1)"
grep -q -- '-o PATH' "$WORK/stdout" || fail "--help does not name -o"
grep -q 'Exit status' "$WORK/stdout" || fail "--help does not give the exit statuses"
run --version </dev/null
expect_eq "$STATUS:$(out)" "0:vastreme-text $version" "--version"

# The default file under XDG_DATA_HOME, folders created; exact bytes.
data="$WORK/xdg/data"
XDG_DATA_HOME="$data" run poem.txt </dev/null
expect_eq "$STATUS" 0 "into XDG_DATA_HOME: status"
expect_eq "$(out)" "vastreme-text: wrote 12 characters to $data/vastreme/UnicodeGB.txt" "success line"
expect_eq "$(err)" "" "success: standard error"
cmp "$data/vastreme/UnicodeGB.txt" "$WORK/poem.codes" ||
    fail "poem codes: $(od -An -tx1 "$data/vastreme/UnicodeGB.txt" | tr -s ' \n' ' ')"
expect_eq "$(stat -c %a "$WORK/xdg" "$data" "$data/vastreme" | tr '\n' ' ')" "755 755 755 " "folder modes"
expect_eq "$(stat -c %a "$data/vastreme/UnicodeGB.txt")" 664 "file mode"
expect_eq "$(others "$data/vastreme" UnicodeGB.txt)" "" "files beside the written one"

# Under HOME when XDG_DATA_HOME is unset, empty or relative.
for xdg in unset "" relative/data; do
    home="$WORK/home$RANDOM"
    mkdir "$home"
    if [[ $xdg == unset ]]; then
        HOME="$home" run poem.txt </dev/null
    else
        HOME="$home" XDG_DATA_HOME="$xdg" run poem.txt </dev/null
    fi
    file="$home/.local/share/vastreme/UnicodeGB.txt"
    expect_eq "$STATUS:$(out)" "0:vastreme-text: wrote 12 characters to $file" "XDG_DATA_HOME '$xdg'"
    cmp -s "$file" "$WORK/poem.codes" || fail "XDG_DATA_HOME '$xdg': no codes in $file"
done
[[ -e $input/relative ]] && fail "a relative XDG_DATA_HOME was used"

# -o PATH over an older file, with another umask; -o - to standard output;
# standard input, absent or "-"; ASCII as full-width codes.
printf 'old' >old.codes
(umask 027 && run -o old.codes poem.txt </dev/null && exit "$STATUS")
expect_eq "$?" 0 "-o over an older file"
cmp -s old.codes "$WORK/poem.codes" || fail "-o PATH: wrong bytes"
expect_eq "$(stat -c %a old.codes)" 640 "mode under umask 027"
run -o - poem.txt </dev/null
expect_eq "$STATUS:$(err)" "0:" "-o -: status and standard error"
cmp -s "$WORK/stdout" "$WORK/poem.codes" || fail "-o -: standard output is not only the codes"
for operand in "" -; do
    run -o stdin.codes $operand <poem.txt
    expect_eq "$STATUS:$(out)" "0:vastreme-text: wrote 12 characters to stdin.codes" "stdin '$operand'"
    cmp -s stdin.codes "$WORK/poem.codes" || fail "stdin '$operand': wrong bytes"
done
printf 'A b\n' | run -o -
printf '\xa3\xc1\xa1\xa1\xa3\xe2' | cmp -s - "$WORK/stdout" || fail "ASCII: $(od -An -tx1 "$WORK/stdout")"

# Characters left out, reported where they are; the rest is written.
printf '啊\n口😀\t口\n' >mixed.txt
run -o mixed.codes mixed.txt </dev/null
expect_eq "$STATUS:$(out)" "0:vastreme-text: wrote 3 characters to mixed.codes" "left out: status"
expect_eq "$(err)" "vastreme-text: mixed.txt:2:2: U+1F600 has no GBK code; left out
vastreme-text: mixed.txt:2:3: U+0009 has no GBK code; left out" "left out: reports"
printf '\xb0\xa1\xbf\xda\xbf\xda' | cmp -s - mixed.codes || fail "left out: wrong bytes"
run -o - <mixed.txt
expect_eq "$(err | head -1)" "vastreme-text: standard input:2:2: U+1F600 has no GBK code; left out" \
    "left out: standard input named"

# Failures, each with its one sentence, exit status, and nothing written.
mkdir folder
printf 'not a folder' >plain
printf '啊\n口\xff口' >bad.txt
: >empty.txt
printf '\xef\xbb\xbf\r\n\n' >breaks.txt
printf '\r\n😀\n' >emoji.txt
target="$WORK/out/UnicodeGB.txt"
mkdir -p "$WORK/out"
while IFS='|' read -r status message args; do
    printf 'old' >"$target"
    read -ra argv <<<"${args//TARGET/$target}"
    run "${argv[@]}" </dev/null
    expect_eq "$STATUS" "$status" "status of '$args'"
    expect_eq "$(err)" "${message//TARGET/$target}" "message of '$args'"
    expect_eq "$(out)" "" "standard output of '$args'"
    expect_eq "$(cat "$target")" old "target after '$args'"
    expect_eq "$(others "$WORK/out" UnicodeGB.txt)" "" "files left beside the target by '$args'"
    expect_eq "$(others "$input" poem.txt old.codes stdin.codes mixed.txt mixed.codes folder plain \
        bad.txt empty.txt breaks.txt emoji.txt)" "" "files left in the input folder by '$args'"
done <<EOF
1|vastreme-text: cannot read 'missing.txt': No such file or directory|-o TARGET missing.txt
1|vastreme-text: cannot read 'folder': Is a directory|-o TARGET folder
1|vastreme-text: bad.txt:2:2: invalid UTF-8 at byte offset 7; nothing written|-o TARGET bad.txt
1|vastreme-text: empty.txt: no character left to write; nothing written|-o TARGET empty.txt
1|vastreme-text: breaks.txt: no character left to write; nothing written|-o TARGET breaks.txt
1|vastreme-text: cannot write 'plain/UnicodeGB.txt': Not a directory|-o plain/UnicodeGB.txt poem.txt
1|vastreme-text: cannot write 'folder': Is a directory|-o folder poem.txt
2|vastreme-text: unknown option '-x' (try 'vastreme-text --help')|-x -o TARGET poem.txt
2|vastreme-text: unknown option '--output' (try 'vastreme-text --help')|--output TARGET poem.txt
2|vastreme-text: option '-o' needs a path (try 'vastreme-text --help')|poem.txt -o
2|vastreme-text: extra operand 'mixed.txt': only one FILE is read (try 'vastreme-text --help')|-o TARGET poem.txt mixed.txt
EOF
run -o "$target" emoji.txt </dev/null
expect_eq "$STATUS:$(err)" "1:vastreme-text: emoji.txt:2:1: U+1F600 has no GBK code; left out
vastreme-text: emoji.txt: no character left to write; nothing written" "only a left-out character"

# The default folder: not made for a failed conversion, nor where a file is.
XDG_DATA_HOME="$WORK/never" run bad.txt </dev/null
expect_eq "$STATUS" 1 "invalid input into the default folder"
[[ -e $WORK/never ]] && fail "the default folder was made for a failed conversion"
XDG_DATA_HOME="$input/plain" run poem.txt </dev/null
expect_eq "$STATUS:$(err)" \
    "1:vastreme-text: cannot create folder '$input/plain/vastreme': Not a directory" "folder under a file"
env -u HOME "$TEXT" poem.txt </dev/null >"$WORK/stdout" 2>"$WORK/stderr"
expect_eq "$?:$(err)" "1:vastreme-text: neither XDG_DATA_HOME nor HOME is set, so there is no default file; name one with -o" \
    "no HOME"

# A write that fails half-way (no file may grow past 0 blocks; works as root
# too): the older file stays, the temporary file goes.
printf 'old' >"$target"
# Its message comes through a pipe, which the limit does not touch.
said=$( (trap '' XFSZ && ulimit -f 0 && exec "$TEXT" -o "$target" poem.txt) 2>&1 </dev/null >/dev/null)
expect_eq "$?:$said" "1:vastreme-text: cannot write '$target': File too large" "write that fails half-way"
expect_eq "$(cat "$target")" old "target after a failed write"
expect_eq "$(others "$WORK/out" UnicodeGB.txt)" "" "temporary file after a failed write"
# Where the output leads, each case made afresh in a private folder T: what
# is there, the output (-o T/PATH, or "default" for the default file under
# XDG_DATA_HOME=T/data), where the codes must land ("-": nowhere), the exit
# status and the line said. A link is followed and stays a link, its file
# replaced whole (a new inode); a dangling link gets the file it names; a
# FIFO (with a reader), or a device made here by mknod (as root only; the
# system's own are never named), is written to as it is and stays itself; a
# folder, a loop or a full device writes nothing and is said so, with
# nothing on standard output. No other name changes; no temporary file stays.
targets="$WORK/targets"
# Each name under T with its kind, link target and inode, but $1.
listing() { (cd "$targets" && find . -path "./$1" -prune -o -printf '%p %y %l %i\n' | sort); }
while IFS='|' read -r name setup path lands status said; do
    rm -rf "$targets"
    mkdir -p "$targets/home" "$targets/repo/a" "$targets/repo/b" "$targets/data/vastreme"
    if [[ $setup == *mknod* ]] && { ((EUID != 0)) || ! (cd "$targets" && eval "$setup"); }; then
        echo "skipped '$name': mknod needs root"
        continue
    fi
    [[ $setup == *mknod* ]] || (cd "$targets" && eval "$setup") || fail "$name: could not make what is there"
    if [[ $path == default ]]; then
        named="$targets/data/vastreme/UnicodeGB.txt"
        arguments=(poem.txt)
    else
        named="$targets/$path"
        arguments=(-o "$named" poem.txt)
    fi
    before=$(listing "$lands")
    reader=""
    if [[ -p $targets/$lands ]]; then
        timeout 20 cat "$targets/$lands" >"$WORK/received" &
        reader=$!
    fi
    inode=$(stat -c %i "$targets/$lands" 2>/dev/null)
    XDG_DATA_HOME="$targets/data" run "${arguments[@]}" </dev/null
    [[ -n $reader ]] && { wait "$reader" || fail "$name: the FIFO's reader was not ended by the writer"; }
    said=${said//T\//$targets/}
    expect_eq "$STATUS" "$status" "$name: exit status"
    if ((status == 0)); then
        expect_eq "$(out)" "$said" "$name: what is said"
        expect_eq "$(err)" "" "$name: standard error"
    else
        expect_eq "$(err)" "$said" "$name: what is said"
        expect_eq "$(out)" "" "$name: standard output, when nothing was written"
    fi
    expect_eq "$(listing "$lands")" "$before" "$name: the names besides the one written"
    file="$targets/$lands"
    if [[ -n $reader ]]; then
        cmp -s "$WORK/received" "$WORK/poem.codes" || fail "$name: the FIFO's reader got $(od -An -tx1 "$WORK/received")"
        [[ -p $file ]] || fail "$name: the FIFO is no longer one"
    elif [[ $setup == *mknod*$lands* ]]; then
        [[ -c $file ]] || fail "$name: the device is no longer one"
    elif [[ $lands != - ]] && ((status == 0)); then
        [[ -f $file && ! -L $file ]] || fail "$name: no file at $lands"
        cmp -s "$file" "$WORK/poem.codes" || fail "$name: wrong bytes in $lands"
        [[ $(stat -c %i "$file") != "$inode" ]] || fail "$name: $lands was written in place, not replaced whole"
    fi
    (cd "$targets" && find . -name '.vastreme-text-*' | grep -q .) && fail "$name: a temporary file was left"
done <<'EOF'
file|echo old >home/out|home/out|home/out|0|vastreme-text: wrote 12 characters to T/home/out
link|echo old >home/real; ln -s real home/out|home/out|home/real|0|vastreme-text: wrote 12 characters to T/home/out (a link to T/home/real)
chain of links|echo old >home/real; ln -s one home/out; ln -s two home/one; ln -s real home/two|home/out|home/real|0|vastreme-text: wrote 12 characters to T/home/out (a link to T/home/real)
link into another folder|echo old >repo/a/real; ln -s ../repo/a/real home/out|home/out|repo/a/real|0|vastreme-text: wrote 12 characters to T/home/out (a link to T/repo/a/real)
links through folders|echo old >repo/b/real; ln -s ../repo/a/link home/out; ln -s ../b/real repo/a/link|home/out|repo/b/real|0|vastreme-text: wrote 12 characters to T/home/out (a link to T/repo/b/real)
the default file a link|echo old >repo/a/real; ln -s ../../repo/a/real data/vastreme/UnicodeGB.txt|default|repo/a/real|0|vastreme-text: wrote 12 characters to T/data/vastreme/UnicodeGB.txt (a link to T/repo/a/real)
dangling link|ln -s ../repo/a/new home/out|home/out|repo/a/new|0|vastreme-text: wrote 12 characters to T/home/out (a link to T/repo/a/new)
link into no folder|ln -s ../nowhere/new home/out|home/out|-|1|vastreme-text: cannot write 'T/home/out' (a link to 'T/home/../nowhere/new'): No such file or directory
link to itself|ln -s out home/out|home/out|-|1|vastreme-text: cannot write 'T/home/out' (a link to 'T/home/out'): Too many levels of symbolic links
folder|:|repo/a|-|1|vastreme-text: cannot write 'T/repo/a': Is a directory
link to a folder|ln -s ../repo/a home/out|home/out|-|1|vastreme-text: cannot write 'T/home/out' (a link to 'T/repo/a'): Is a directory
FIFO with a reader|mkfifo home/out|home/out|home/out|0|vastreme-text: wrote 12 characters to T/home/out
link to a FIFO|mkfifo repo/a/fifo; ln -s ../repo/a/fifo home/out|home/out|repo/a/fifo|0|vastreme-text: wrote 12 characters to T/home/out (a link to T/repo/a/fifo)
null-like device|mknod home/out c 1 3|home/out|home/out|0|vastreme-text: wrote 12 characters to T/home/out
full-like device|mknod home/out c 1 7|home/out|home/out|1|vastreme-text: cannot write 'T/home/out': No space left on device
link to a full-like device|mknod repo/a/full c 1 7; ln -s ../repo/a/full home/out|home/out|repo/a/full|1|vastreme-text: cannot write 'T/home/out' (a link to 'T/repo/a/full'): No space left on device
EOF
finish
