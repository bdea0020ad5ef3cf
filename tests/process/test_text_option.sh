# --text FILE as a user runs it, in the program's own window with no glyph
# file anywhere and in the screensaver modes: a poem shows a lit wall, a text
# of ideographic spaces a black one (so what shows is the text, not the
# sample); a missing file, invalid UTF-8 and a text with no character give
# the error box (in our own window only) and one line naming the full path;
# characters with no code are named by line and column; an endless text (a
# FIFO fed forever) under an address-space limit ends in "File too large"
# within the bound the glyph file's reader has on the same input.
source "$2/tests/process/lib.sh"

WINDOW_TOOL=$(dirname "$APP")/vastreme_test_window
[[ -x $WINDOW_TOOL ]] || { fail "no $WINDOW_TOOL (built with the program)"; finish; }
pin_face "AR PL SungtiL GB"

# The texts, in a folder whose name has a space, as a user's may.
texts="$WORK/my texts"
mkdir -p "$texts"
printf '床前明月光，\r\n疑是地上霜。\n举头望明月，\n低头思故乡。\n' >"$texts/poem.txt"
printf '　%.0s' $(seq 300) >"$texts/spaces.txt"
printf '啊\n口\xff口' >"$texts/bad.txt"
printf '\r\n\n😀\n' >"$texts/nothing.txt"
printf '静夜思\t李白\n' >"$texts/tab.txt"

# Starts the program in folder $1 with the rest as its arguments; stderr to
# $WORK/stderr; sets APP_PID.
start_with() {
    local folder=$1
    shift
    (cd "$folder" && exec "${RUN_WITH[@]}" "$APP" "$@" 2>"$WORK/stderr") &
    APP_PID=$!
}
# Share of a picture's pixels brighter than 10%, in thousandths.
lit_share() {
    convert "$1" -colorspace Gray -threshold 10% -format '%[fx:int(mean*1000)]' info:
}
stop_app() {
    [[ -n $APP_PID ]] && kill -9 "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
    APP_PID=""
}

start_virtual_display 1280x1024

# --- Our own window, in a folder with no glyph file.
echo "-- a poem"
folder=$(work_folder none)
start_with "$folder" --text "$texts/poem.txt"
if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
    sleep 2
    expect_animating "$id" "the poem"
    lit=$(lit_share "$WORK/second.png")
    echo "   ${lit}/1000 lit"
    ((lit >= 5)) || fail "the poem's wall is dark ($lit/1000 lit)"
    expect_eq "$(count_windows "3D Zindelor")" 0 "error boxes for the poem"
    expect_eq "$(cat "$WORK/stderr")" "" "standard error for the poem"
    [[ -e $folder/UnicodeGB.txt ]] && fail "a glyph file was written"
    expect_closes "$id" 5 "the poem"
else
    fail "no window for the poem"
fi
stop_app

echo "-- ideographic spaces only: empty cells, and no sample"
start_with "$folder" --text "$texts/spaces.txt"
if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
    sleep 2
    two_shots "$id"
    expect_eq "$(lit_share "$WORK/first.png"):$(lit_share "$WORK/second.png")" "0:0" "lit share of a wall of spaces"
    expect_eq "$(count_windows "3D Zindelor")" 0 "error boxes for the spaces"
    expect_eq "$(cat "$WORK/stderr")" "" "standard error for the spaces"
    expect_closes "$id" 5 "the spaces"
else
    fail "no window for the spaces"
fi
stop_app

echo "-- characters with no code are named, the rest shown"
start_with "$folder" --text "$texts/tab.txt"
if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
    sleep 1
    expect_eq "$(cat "$WORK/stderr")" "3D Vastreme: $texts/tab.txt:1:4: U+0009 has no GBK code; left out" \
        "report of a tab"
    expect_eq "$(count_windows "3D Zindelor")" 0 "error boxes for a left-out character"
    expect_closes "$id" 5 "a left-out character"
else
    fail "no window for the text with a tab"
fi
stop_app

# The box, then the window, black; the line names the full path. A relative
# path is named from the folder the program started in. (\n: a second line.)
while IFS='|' read -r what given line; do
    echo "-- $what"
    start_with "$folder" --text "$given"
    if box=$(wait_window "3D Zindelor" "$(show_limit 30)"); then
        expect_eq "$(cat "$WORK/stderr")" "$(printf '%b' "$line")" "$what: standard error"
        close_window "$box"
        if id=$(wait_window "3D Vastreme" "$(show_limit 10)"); then
            sleep 1
            import -window "$id" "$WORK/black.png"
            expect_eq "$(lit_share "$WORK/black.png")" 0 "$what: lit share after the box"
            expect_closes "$id" 5 "$what: after the box"
        else
            fail "$what: no main window after the box"
        fi
    else
        fail "$what: no error box within 30 s"
    fi
    stop_app
done <<EOF2
a missing file|$texts/missing.txt|3D Vastreme: $texts/missing.txt: File not found.
a missing file by a relative path|missing.txt|3D Vastreme: $folder/missing.txt: File not found.
invalid UTF-8|$texts/bad.txt|3D Vastreme: $texts/bad.txt: Text is not UTF-8. The first bad byte sequence is on line 2, column 2, at byte offset 7.
no character left|$texts/nothing.txt|3D Vastreme: $texts/nothing.txt:3:1: U+1F600 has no GBK code; left out\n3D Vastreme: $texts/nothing.txt: Text has no character to show. It holds only line breaks, or characters with no GBK code.
EOF2

# --- An empty value is no option: the glyph file of the folder is read.
echo "-- an empty --text"
start_with "$folder" --text ""
if box=$(wait_window "3D Zindelor" "$(show_limit 30)"); then
    expect_eq "$(cat "$WORK/stderr")" "3D Vastreme: $folder/UnicodeGB.txt: File not found." "an empty --text"
    close_window "$box"
else
    fail "an empty --text: no box for the missing glyph file"
fi
stop_app

# --- The screensaver modes: no box, a line, the window black on an error.
echo "-- --window-id with a poem, and with invalid UTF-8"
coproc WINDOW { exec "$WINDOW_TOOL" 320 240; }
WIN_PID=$WINDOW_PID
read -r -t 10 WIN_ID <&"${WINDOW[0]}"
if [[ -n ${WIN_ID:-} ]]; then
    start_with "$folder" --root --text "$texts/poem.txt" --window-id "$WIN_ID"
    expect_shown 30 "the poem in another program's window" window_lit "$WIN_ID"
    expect_animating "$WIN_ID" "the poem in another program's window"
    lit=$(lit_share "$WORK/second.png")
    ((lit >= 5)) || fail "the poem in another program's window is dark ($lit/1000 lit)"
    expect_eq "$(cat "$WORK/stderr")" "" "standard error for the poem in another program's window"
    since=$(now_ns)
    kill -TERM "$APP_PID"
    expect_end 0 2 "the poem in another program's window: SIGTERM" "$since"
    stop_app
    start_with "$folder" --window-id "$WIN_ID" --text "$texts/bad.txt"
    sleep 3 # time to draw, were it to draw anything
    stderr_says "bad.txt" 30
    expect_eq "$(cat "$WORK/stderr")" "3D Vastreme: $texts/bad.txt: Text is not UTF-8. The first bad byte sequence is on line 2, column 2, at byte offset 7." \
        "invalid UTF-8 in another program's window"
    expect_eq "$(count_windows "3D Zindelor")" 0 "error boxes in a screensaver mode"
    import -window "$WIN_ID" "$WORK/black.png"
    expect_eq "$(lit_share "$WORK/black.png")" 0 "lit share after an error in a screensaver mode"
    since=$(now_ns)
    kill -TERM "$APP_PID"
    expect_end 0 2 "after an error in a screensaver mode: SIGTERM" "$since"
    stop_app
    kill "$WIN_PID" 2>/dev/null
    wait "$WIN_PID" 2>/dev/null
else
    fail "the test window did not start"
fi

echo "-- --root with a missing file: the root window stays black"
start_with "$folder" --root --text "$texts/missing.txt"
sleep 3 # time to draw, were it to draw anything
stderr_says "missing.txt" 30
expect_eq "$(cat "$WORK/stderr")" "3D Vastreme: $texts/missing.txt: File not found." "--root with a missing text"
expect_eq "$(count_windows "3D Zindelor")" 0 "error boxes on the root window"
import -window root "$WORK/root.png"
expect_eq "$(lit_share "$WORK/root.png")" 0 "lit share of the root window after an error"
since=$(now_ns)
kill -TERM "$APP_PID"
expect_end 0 2 "--root after an error: SIGTERM" "$since"
stop_app

# --- An endless input under a 3 GiB address-space limit: first the glyph
# file's reader on a FIFO fed forever, then --text on the same. Each ends in
# "File too large" with the codes it had room for, never in an abort.
if [[ -n $SANITIZED ]]; then
    echo "-- the endless inputs are left to the plain build" # shadow memory needs terabytes
else
    FEEDER_PID=""
    endless() { # what fifo args...: runs the program on a FIFO fed forever; sets TOOK and CPU_MS
        local what=$1 fifo=$2 started box
        shift 2
        mkfifo "$fifo"
        # ASCII letters: one code each, as text and, in pairs, as glyph codes.
        yes AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA >"$fifo" 2>/dev/null &
        FEEDER_PID=$!
        started=$(date +%s%N)
        (cd "$folder" && ulimit -v $((3 * 1024 * 1024)) && exec "$APP" "$@" 2>"$WORK/stderr") &
        APP_PID=$!
        TOOK=""
        CPU_MS=""
        PEAK_MIB=""
        if box=$(wait_window "3D Zindelor" "$(show_limit 60)"); then
            TOOK=$((($(date +%s%N) - started) / 1000000))
            CPU_MS=$(awk -v tick="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / tick)}' "/proc/$APP_PID/stat")
            PEAK_MIB=$(($(awk '/^VmHWM:/ {print $2}' "/proc/$APP_PID/status" 2>/dev/null || echo 0) / 1024))
            echo "   $what: the box after $TOOK ms ($CPU_MS ms of CPU), peak resident $PEAK_MIB MiB: $(cat "$WORK/stderr")"
            close_window "$box"
        else
            fail "$what: no box within 60 s"
        fi
        stop_app
        kill "$FEEDER_PID" 2>/dev/null
        wait "$FEEDER_PID" 2>/dev/null
        rm -f "$fifo"
    }
    echo "-- endless: the glyph file's reader"
    endless "the glyph file" "$folder/UnicodeGB.txt"
    # shellcheck disable=SC2053 # a pattern
    [[ $(cat "$WORK/stderr") == "3D Vastreme: $folder/UnicodeGB.txt: File too large. No memory for more than "[0-9]*,[0-9][0-9][0-9]" codes." ]] ||
        fail "the glyph file's reader on an endless FIFO: $(cat "$WORK/stderr")"
    reader_took=$TOOK reader_cpu=$CPU_MS reader_peak=$PEAK_MIB
    echo "-- endless: --text"
    endless "--text" "$texts/endless.txt" --text "$texts/endless.txt"
    # shellcheck disable=SC2053
    [[ $(cat "$WORK/stderr") == "3D Vastreme: $texts/endless.txt: File too large. No memory for more than "[0-9]*,[0-9][0-9][0-9],[0-9][0-9][0-9]" codes." ]] ||
        fail "--text on an endless FIFO: $(cat "$WORK/stderr")"
    # The text comes 1 byte a code where the glyph file takes 2, so the
    # converter has time to spare: --text keeps the reader's pace and its
    # memory. The pace is the process's own CPU time, which the other work
    # of a shared machine (the suite's builds run beside it) does not
    # lengthen as it lengthens the wall-clock time of one run and not the
    # other. The converter decodes every character the reader only copies,
    # so its pace is a multiple of the reader's, not a sum: seen here 1.5 to
    # 2.3 times, alone or beside other work (which slows a core's cache and
    # its twin as well). A converter gone quadratic or copying the text over
    # and over would be many times that. (Slack: three times the reader's CPU
    # and 1 s, 64 MiB.)
    if [[ -n $reader_cpu && -n $CPU_MS ]]; then
        echo "   the reader took $reader_took ms ($reader_cpu ms of CPU) and $reader_peak MiB," \
            "--text $TOOK ms ($CPU_MS ms of CPU) and $PEAK_MIB MiB"
        ((CPU_MS <= 3 * reader_cpu + 1000)) ||
            fail "--text used $CPU_MS ms of CPU on an endless FIFO, the reader $reader_cpu ms"
        ((PEAK_MIB > 0 && PEAK_MIB <= reader_peak + 64)) ||
            fail "--text peaked at $PEAK_MIB MiB resident on an endless FIFO, the reader at $reader_peak MiB"
    fi
fi
finish
