#!/usr/bin/env bash
# vastreme.scr as Windows runs a screensaver, under Wine on a virtual display
# with a window manager:
#   - a bad argument: a message naming it, status 2;
#   - /s: the whole screen lit and moving; a move of one pixel leaves it, a
#     move past the slack or a key ends it, with status 0, within a second;
#   - /p: a host program's window gets the preview as a child that follows
#     its size and ends with it (tests/wine/preview_host.cpp), and the same
#     preview code drawing into a window of the test's own process is lit;
#   - /c: the dialog opens and closes; its work done from the command line
#     writes the user's file, which /s then shows (full-width spaces: black),
#     and stores the frame rate, which /s keeps to; an empty file is a black
#     screen that still ends on a key, and no box.
# Usage: test_saver.sh WINDOWS_BUILD_DIR SOURCE_DIR
# Set SAVE_SCREENSHOTS=FOLDER to keep the pictures.
source "$2/tests/process/lib.sh" "$1/zip/vastreme/vastreme.scr" "$2"
BUILD=$(realpath "$1")

source "$2/tests/wine/on_screen.sh"
USER_FILE="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/vastreme/UnicodeGB.txt"

# Starts the saver with arguments $@, from the system folder as Windows does.
start_saver() {
    (cd "$WINEPREFIX/drive_c/windows/system32" && exec "$WINE" "$APP" "$@" 2>"$WORK/stderr" >"$WORK/stdout") &
    APP_PID=$!
}

# Time in milliseconds.
now_ms() { date +%s%3N; }

# Waits up to $1 s for the saver to end; sets EXIT_STATUS (see wait_exit)
# and EXIT_MS, the milliseconds it took.
timed_exit() {
    local start
    start=$(now_ms)
    wait_exit "$1"
    EXIT_MS=$(($(now_ms) - start))
}

# --- Bad arguments ---------------------------------------------------------
for bad in "/x" "/p" "/p 0" "/s:7"; do
    # shellcheck disable=SC2086 # the arguments split on purpose
    (cd "$WORK" && "$WINE" "$APP" $bad >"$WORK/stdout" 2>"$WORK/stderr")
    status=$?
    expect_eq "$status" 2 "status of '$bad'"
    grep -q "^vastreme.scr: .*(try 'vastreme.scr --help')" "$WORK/stderr" ||
        fail "'$bad': no message naming it: $(cat "$WORK/stderr")"
done

# Waits up to $2 s for window $1 to show a lit picture; sets LIT_MS, the
# milliseconds since $3 (now_ms at the start), or fails.
wait_lit() {
    local i r g b
    for i in $(seq $(($2 * 5))); do
        import -window "$1" "$WORK/lit.png" 2>/dev/null &&
            read -r r g b < <(mean_rgb "$WORK/lit.png") && ((r + g + b > 15)) &&
            { LIT_MS=$(($(now_ms) - $3)); return 0; }
        sleep 0.2
    done
    fail "window $1 not lit within $2 s"
    return 1
}

# Starts /s (spelled $1), waits for its window and expects its picture to be
# black and still, with no error box; ends it with a key. $2 says when. With
# $3 and $4, the frames a second (Mesa's own count) must lie between them.
expect_black_saver() {
    rm -rf "$WORK/hud" && mkdir "$WORK/hud"
    # Mesa counts the frames; hidden, its graph leaves the picture alone.
    GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_DUMP_DIR="$WORK/hud" start_saver "$1"
    if id=$(wait_window "3D Vastreme" 60); then
        sleep 4
        if [[ -n ${3:-} ]]; then
            local counted rate
            counted=$(wc -l <"$WORK/hud/fps" 2>/dev/null || echo 0)
            sleep 3
            # The rates Mesa wrote in those three seconds, averaged.
            rate=$(tail -n +"$((counted + 1))" "$WORK/hud/fps" 2>/dev/null |
                awk '{ s += $1; n++ } END { if (n) printf "%d", s / n; else print -1 }')
            ((rate >= $3 && rate <= $4)) || fail "$2: $rate frames a second, not $3 to $4"
            echo "$2: $rate frames a second"
        fi
        two_shots "$id"
        expect_eq "$(mean_rgb "$WORK/first.png")" "0 0 0" "$2: the screen is black"
        expect_eq "$(pixels_differing "$WORK/first.png" "$WORK/second.png")" 0 "$2: the screen is still"
        expect_eq "$(count_windows "3D Zindelor")" 0 "$2: no box"
        xdotool key space
        wait_exit 5
        expect_eq "$EXIT_STATUS" 0 "$2: status after a key"
    else
        fail "$2: no window for /s"
    fi
}

# --- /s ---------------------------------------------------------------------
xdotool mousemove 640 512
started=$(now_ms)
start_saver /s
if id=$(wait_window "3D Vastreme" 60) && wait_lit "$id" 60 "$started"; then
    echo "/s: first lit frame $LIT_MS ms after the start"
    read -r x y w h < <(settled_geometry "$id")
    expect_eq "$x $y ${w}x$h" "0 0 1280x1024" "the saver's window covers the screen"
    expect_animating "$id" "/s"
    [[ -n ${SAVE_SCREENSHOTS:-} ]] && cp "$WORK/first.png" "$SAVE_SCREENSHOTS/windows-saver.png"
    xdotool mousemove 641 512
    wait_exit 2
    expect_eq "$EXIT_STATUS" running "after a move of one pixel"
    xdotool mousemove 700 560
    timed_exit 5
    expect_eq "$EXIT_STATUS" 0 "status after the mouse moved"
    ((EXIT_MS <= 1000)) || fail "the saver took $EXIT_MS ms to end after the mouse moved"
    echo "/s ended $EXIT_MS ms after the mouse moved"
else
    fail "no lit window for /s"
fi

start_saver /S
if id=$(wait_window "3D Vastreme" 60) && wait_lit "$id" 60 "$(now_ms)"; then
    xdotool key space
    timed_exit 5
    expect_eq "$EXIT_STATUS" 0 "status after a key"
    ((EXIT_MS <= 1000)) || fail "the saver took $EXIT_MS ms to end after a key"
    echo "/S ended $EXIT_MS ms after a key"
else
    fail "no lit window for /S"
fi

# --- /p ---------------------------------------------------------------------
# Across processes, as the settings dialog runs it: the child window and its
# life. Its pixels do not reach the screen under Wine, so they are read in
# the one process.
"$WINE" "$BUILD/vastreme_preview_host.exe" across "$(winepath -w "$APP")" >"$WORK/host" 2>&1 ||
    fail "the preview across processes: $(grep -v '^ok' "$WORK/host" | tr '\n' ' ')"
cat "$WORK/host"
host_folder=$(work_folder sample)
cp "$BUILD/vastreme_preview_host.exe" "$host_folder/"
"$WINE" "$host_folder/vastreme_preview_host.exe" within "$(winepath -w "$WORK/preview.ppm")" \
    >"$WORK/host" 2>&1 || fail "the preview in the test's process: $(grep -v '^ok' "$WORK/host" | tr '\n' ' ')"
cat "$WORK/host"
[[ -n ${SAVE_SCREENSHOTS:-} && -f $WORK/preview.ppm ]] &&
    convert "$WORK/preview.ppm" "$SAVE_SCREENSHOTS/windows-saver-preview.png"

# --- /c ---------------------------------------------------------------------
start_saver /c
if box=$(wait_window "3D Zindelor" 60); then
    sleep 1
    [[ -n ${SAVE_SCREENSHOTS:-} ]] && import -window "$box" "$SAVE_SCREENSHOTS/windows-saver-settings.png"
    expect_eq "$(count_windows "3D Vastreme")" 0 "no saver window behind the settings"
    close_window "$box"
    wait_exit 10
    expect_eq "$EXIT_STATUS" 0 "status of the settings closed"
else
    fail "no settings dialog"
fi

# The dialog's work from the command line: a text of full-width spaces (and
# ASCII spaces, which become them) is the user's file, and /s shows it black.
printf '\xe3\x80\x80\xe3\x80\x80  \r\n\xe3\x80\x80\n' >"$WORK/spaces.txt"
(cd "$WORK" && "$WINE" "$APP" /c --text "$(winepath -w "$WORK/spaces.txt")" >"$WORK/stdout" 2>"$WORK/stderr")
expect_eq "$?" 0 "status of /c --text"
grep -q "^Showing 5 characters of spaces.txt." "$WORK/stdout" || fail "/c --text said: $(cat "$WORK/stdout" "$WORK/stderr")"
expect_eq "$(od -An -tx1 "$USER_FILE" 2>/dev/null | tr -d ' \n')" "a1a1a1a1a1a1a1a1a1a1" "the user's file"
# At the default frame rate (about 33 a second; a black frame is cheap).
expect_black_saver /s "a text of full-width spaces" 12 40

# A text that is not UTF-8 is refused in plain words, and the file stays.
printf 'ok \xff\n' >"$WORK/bad.txt"
(cd "$WORK" && "$WINE" "$APP" /c --text "$(winepath -w "$WORK/bad.txt")" >"$WORK/stdout" 2>"$WORK/stderr")
expect_eq "$?" 1 "status of /c --text with a text that is not UTF-8"
grep -q "^Not taken: bad.txt:1:4: invalid UTF-8" "$WORK/stderr" || fail "/c --text bad.txt said: $(cat "$WORK/stderr")"
expect_eq "$(od -An -tx1 "$USER_FILE" | tr -d ' \n')" "a1a1a1a1a1a1a1a1a1a1" "the user's file after a bad text"

# The frame rate, stored per user, and /s paced by it: 5 frames a second.
(cd "$WORK" && "$WINE" "$APP" /c --delay 200000 >"$WORK/stdout" 2>"$WORK/stderr")
expect_eq "$?" 0 "status of /c --delay"
"$WINE" reg query 'HKCU\Software\vastreme' /v Delay 2>/dev/null | tr -d '\r' | grep -q 'REG_DWORD *0x30d40' ||
    fail "the frame rate is not stored: $("$WINE" reg query 'HKCU\Software\vastreme' 2>&1 | tr -d '\r')"
expect_black_saver /s "at the frame rate chosen" 3 5

# An empty file: a black screen that still ends on a key, and no box.
: >"$USER_FILE"
expect_black_saver /s "an empty file"

[[ -n $APP_PID ]] && kill -9 "$APP_PID" 2>/dev/null
APP_PID=""
finish
