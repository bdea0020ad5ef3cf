# The whole-screen modes on a compositor with no layer shell: weston's
# desktop shell, in a window of a virtual X display. There `--saver` is a
# full-screen window (nothing of the desktop's background or panel shows
# round it), lit and moving, and a key ends it with status 0 within a
# second (a sanitizer build is given longer: see end_limit); `--wallpaper`, which only a layer shell can place behind the
# windows, says so in one line on standard error and ends with status 2.
# Set SCREENSHOT_DIR=FOLDER to keep the picture.
source "$2/tests/process/lib.sh"
source "$SOURCE_DIR/tests/wayland/compositors.sh"

command -v xdotool >/dev/null || { fail "xdotool is not installed (scripts/install-deps)"; finish; }
TEXT="$SOURCE_DIR/data/UnicodeGB.utf8.txt"
LIT_LEAST=100    # thousandths of the output the wall lights, at the least
BARE_MOST=5      # thousandths of the output that may show the desktop
MOVED_LEAST=1000 # pixels that change in PICTURE_GAP

start_weston 640x480 1 || finish

echo "-- --saver"
start_program --saver --text "$TEXT"
deadline=$(($(date +%s) + $(show_limit 60)))
while :; do
    weston_screenshot "$WORK/first.png"
    lit=$(lit_share "$WORK/first.png")
    background=$(colour_share "$WORK/first.png" "$WESTON_BACKGROUND")
    panel=$(colour_share "$WORK/first.png" "$WESTON_PANEL")
    ((lit >= LIT_LEAST && background <= BARE_MOST && panel <= BARE_MOST)) && break
    if ! kill -0 "$APP_PID" 2>/dev/null || (($(date +%s) >= deadline)); then
        fail "the saver does not fill weston's output with a lit picture (lit $lit, background $background, panel $panel per 1000)"
        break
    fi
    sleep 0.2
done
if kill -0 "$APP_PID" 2>/dev/null; then
    sleep "$PICTURE_GAP"
    weston_screenshot "$WORK/second.png"
    [[ -n ${SCREENSHOT_DIR:-} ]] && cp "$WORK/second.png" "$SCREENSHOT_DIR/wayland-fallback-saver.png"
    changed=$(pixels_differing "$WORK/first.png" "$WORK/second.png")
    echo "weston's output: $(picture_size "$WORK/second.png"), lit $lit, background $background," \
        "panel $panel per 1000; $changed pixels changed in $PICTURE_GAP s"
    ((changed >= MOVED_LEAST)) || fail "the saver hardly moves on weston ($changed pixels changed in $PICTURE_GAP s)"
    weston_key Escape
    # From when xdotool has typed it and gone: its own start is no time of
    # the program's.
    expect_end 0 1 "the saver after a key" "$(now_ns)"
    [[ $EXIT_STATUS == running ]] || expect_no_process_left 1 "the saver after a key"
fi
stop_app_processes

echo "-- --wallpaper"
start_program --wallpaper --text "$TEXT"
expect_end 2 30 "the wallpaper with no layer shell"
[[ $EXIT_STATUS == running ]] || expect_no_process_left 1 "the wallpaper with no layer shell"
echo "it said: $(cat "$WORK/stderr")"
expect_eq "$(wc -l <"$WORK/stderr")" 1 "lines on standard error"
grep -qiF "layer shell" "$WORK/stderr" || fail "the message does not name the layer shell"
[[ -s $WORK/stdout ]] && fail "the wallpaper printed on standard output: $(head -3 "$WORK/stdout")"
kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended with the program"
finish
