# The program as a display mode of the X screensaver: its command line; the
# preview pane (a window of another process, resized and then destroyed under
# the program); the root window of the second screen of a two-screen display;
# which glyph file it reads there and how it reports a bad one (no box); and
# SIGTERM, which the daemon stops it with.
source "$2/tests/process/lib.sh"

WINDOW_TOOL=$(dirname "$APP")/vastreme_test_window
[[ -x $WINDOW_TOOL ]] || { fail "no $WINDOW_TOOL (built with the program)"; finish; }
pin_face "AR PL SungtiL GB"

# --- The command line: a bad one is one line and status 2, before any
# display is opened (there is none here, which would be status 1).
bad_args=("--bogus" "-delay" "--delay -3" "--delay 10000001" "--window-id 0xZZ" "stray")
for args in "${bad_args[@]}"; do
    # shellcheck disable=SC2086 # the words are the arguments
    env -u DISPLAY -u WAYLAND_DISPLAY "$APP" $args >"$WORK/out" 2>"$WORK/err"
    status=$?
    expect_eq "$status" 2 "exit status of: vastreme $args"
    expect_eq "$(wc -l <"$WORK/err")" 1 "lines on standard error for: vastreme $args"
    first=${args%% *}
    grep -qF -- "$first" "$WORK/err" || fail "the message for '$args' does not name $first: $(cat "$WORK/err")"
done
XSCREENSAVER_WINDOW=nonsense env -u DISPLAY "$APP" --root 2>"$WORK/err"
expect_eq "$?" 2 "exit status with XSCREENSAVER_WINDOW=nonsense"
grep -q "XSCREENSAVER_WINDOW: 'nonsense'" "$WORK/err" || fail "the variable is not named: $(cat "$WORK/err")"
env -u DISPLAY "$APP" -help >"$WORK/out" 2>&1
expect_eq "$?" 0 "exit status of --help"
grep -q -- "--window-id ID" "$WORK/out" || fail "--help does not list --window-id"
env -u DISPLAY "$APP" --version >"$WORK/out" 2>&1
expect_eq "$?" 0 "exit status of --version"
grep -qx "vastreme [0-9]*\.[0-9]*\.[0-9]*" "$WORK/out" || fail "--version printed: $(cat "$WORK/out")"

# The user's own characters, where vastreme-text puts them.
DATA=$WORK/data
mkdir -p "$DATA/vastreme"
cp "$SOURCE_DIR/data/UnicodeGB.txt" "$DATA/vastreme/"

# Starts the bare window of another process; sets WIN_ID and WIN_PID.
start_foreign_window() { # width height
    coproc WINDOW { exec "$WINDOW_TOOL" "$1" "$2"; }
    WIN_PID=$WINDOW_PID
    read -r -t 10 WIN_ID <&"${WINDOW[0]}"
}

# Starts the program in an empty folder (the daemon's folder is nobody's)
# with the user's data in $DATA; sets APP_PID.
start_mode() { # args...
    local folder
    folder=$(work_folder none)
    (cd "$folder" && exec env XDG_DATA_HOME="$DATA" "${RUN_WITH[@]}" "$APP" "$@" 2>"$WORK/stderr") &
    APP_PID=$!
}

# Lit pixels (any channel above 40 of 255) in a region of a picture.
lit_pixels() { # picture WxH+X+Y
    convert "$1" -crop "$2" +repage -depth 8 -channel RGB -separate -evaluate-sequence max \
        -threshold 15.69% -format '%[fx:int(mean * w * h + 0.5)]' info:
}

# Sends SIGTERM; expects status 0 within $1 s (see end_limit).
expect_term_ends() { # seconds what
    local since
    since=$(now_ns)
    kill -TERM "$APP_PID"
    expect_end 0 "$1" "$2: SIGTERM" "$since"
    [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null && APP_PID=""
}

# True when region $2 of window $1 has more than $3 lit pixels; the picture
# is left in $WORK/region.png.
region_lit() { # window WxH+X+Y least
    import -window "$1" "$WORK/region.png" 2>/dev/null && (($(lit_pixels "$WORK/region.png" "$2") > $3))
}

# --- The preview pane: --root --delay 20000 --window-id ID, as the settings
# dialog runs it, into a 320 x 240 window it does not own.
echo "-- preview"
NO_WM=1 start_virtual_display 1280x1024
start_foreign_window 320 240
if [[ -n ${WIN_ID:-} ]]; then
    start_mode --root --delay 20000 --window-id "$WIN_ID"
    expect_shown 30 "the preview's picture" window_lit "$WIN_ID"
    expect_animating "$WIN_ID" "in the preview window"
    small=$(lit_pixels "$WORK/second.png" 320x240+0+0)
    ((small > 3000)) || fail "the preview window is hardly lit ($small pixels)"
    [[ -n ${SCREENSHOT_DIR:-} ]] && cp "$WORK/second.png" "$SCREENSHOT_DIR/preview-320x240.png"
    # Its owner resizes it: the picture follows. Drawn with the old viewport
    # the right half and the top would stay black.
    xdotool windowsize "$WIN_ID" 640 400
    # The right half is black until a picture of the new size is drawn.
    expect_shown 10 "the picture of the new size" region_lit "$WIN_ID" 320x400+320+0 8000
    import -window "$WIN_ID" "$WORK/resized.png"
    expect_eq "$(identify -format '%w x %h' "$WORK/resized.png")" "640 x 400" "preview size after the resize"
    right=$(lit_pixels "$WORK/resized.png" 320x400+320+0)
    top=$(lit_pixels "$WORK/resized.png" 640x160+0+0)
    ((right > 8000)) || fail "after the resize the right half is hardly lit ($right pixels)"
    ((top > 8000)) || fail "after the resize the top is hardly lit ($top pixels)"
    [[ -n ${SCREENSHOT_DIR:-} ]] && cp "$WORK/resized.png" "$SCREENSHOT_DIR/preview-640x400.png"
    # Its owner goes away, and the window with it: the program ends, status
    # 0, saying nothing (no X error).
    since=$(now_ns)
    kill "$WIN_PID"
    wait "$WIN_PID" 2>/dev/null
    expect_end 0 2 "the preview window destroyed" "$since"
    [[ -s $WORK/stderr ]] && fail "the program spoke when its window was destroyed"
    [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null && APP_PID=""
else
    fail "the test window did not start"
fi

# --- The daemon's own window, named by XSCREENSAVER_WINDOW (decimal here),
# and which file is read: the user's own before the sample. An odd-length
# file shows which one was read; no error box appears, the window stays
# black, and SIGTERM still ends it cleanly.
echo "-- XSCREENSAVER_WINDOW and the glyph file"
start_foreign_window 200 150
printf '\xb0\xa1\xb0' >"$DATA/vastreme/UnicodeGB.txt"
XSCREENSAVER_WINDOW=$((WIN_ID)) start_mode --root
stderr_says "$DATA/vastreme/UnicodeGB.txt: Read beyond end of file." 10 ||
    fail "the user's odd-length file is not the one named"
expect_eq "$(xwininfo -root -tree | grep -c '"3D Zindelor"')" 0 "error boxes in a screensaver mode"
import -window "$WIN_ID" "$WORK/black.png"
expect_eq "$(lit_pixels "$WORK/black.png" 200x150+0+0)" 0 "lit pixels after an error"
expect_term_ends 1 "after an error"
# No file of the user's: the installed sample, found from the program's
# place (absent in a build tree, so the message names where it should be).
rm "$DATA/vastreme/UnicodeGB.txt"
sample=$(realpath -m "$(dirname "$(realpath "$APP")")/../share/vastreme/UnicodeGB.txt")
XSCREENSAVER_WINDOW=$WIN_ID start_mode --root
sleep 2
if [[ -e $sample ]]; then
    [[ -s $WORK/stderr ]] && fail "the installed sample did not read: $(cat "$WORK/stderr")"
else
    stderr_says "$sample: File not found." 10 || fail "the sample's path is not named"
fi
expect_term_ends 1 "on the sample"
kill "$WIN_PID" 2>/dev/null
wait "$WIN_PID" 2>/dev/null
cp "$SOURCE_DIR/data/UnicodeGB.txt" "$DATA/vastreme/"
stop_virtual_display

# --- The root window of the second screen of a two-screen display, as the
# daemon starts one process per screen. Screen 0 stays untouched.
echo "-- second screen"
numberFile=$WORK/display-number
Xvfb -displayfd 7 -noreset -screen 0 640x480x24 -screen 1 800x600x24 -nolisten tcp 7>"$numberFile" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 200); do [[ -s $numberFile ]] && break; sleep 0.05; done
display=":$(tr -dc 0-9 <"$numberFile")"
import -display "$display.0" -window root "$WORK/screen0-before.png"
DISPLAY=$display.1 start_mode --root
DISPLAY=$display.1 expect_shown 30 "the second screen's picture" window_lit root
import -display "$display.1" -window root "$WORK/first.png"
sleep "$PICTURE_GAP"
import -display "$display.1" -window root "$WORK/second.png"
import -display "$display.0" -window root "$WORK/screen0-after.png"
changed=$(pixels_differing "$WORK/first.png" "$WORK/second.png")
((changed > 1000)) || fail "the second screen hardly moved ($changed pixels in $PICTURE_GAP s)"
lit=$(lit_pixels "$WORK/second.png" 800x600+0+0)
((lit > 20000)) || fail "the second screen is hardly lit ($lit pixels)"
expect_eq "$(pixels_differing "$WORK/screen0-before.png" "$WORK/screen0-after.png")" 0 \
    "pixels changed on screen 0"
[[ -n ${SCREENSHOT_DIR:-} ]] && cp "$WORK/second.png" "$SCREENSHOT_DIR/root-second-screen.png"
expect_term_ends 1 "on the second screen"
[[ -s $WORK/stderr ]] && fail "the program spoke on the second screen"
stop_virtual_display
finish
