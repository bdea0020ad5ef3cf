# SIGTERM, SIGINT and SIGHUP end the program with status 0 in every state it
# can be in: animating, with the error box up (no glyph file; a --text file
# that is missing) and drawing on the root window (--root, and --wallpaper
# on X11). Within a second the
# program and every process it started (the box has one of its own) are gone
# (a sanitizer build is given longer: see end_limit).
# A signal the program was started with ignored (nohup) stays ignored.
source "$2/tests/process/lib.sh"

start_virtual_display 1280x1024

# A background job of this shell starts with SIGINT ignored: give the
# program the default, or the SIGINT cases would test the shell.
start_in() { # FOLDER ARGS...
    (cd "$1" && exec env --default-signal=INT "${RUN_WITH[@]:1}" "$APP" "${@:2}" \
        2>"$WORK/stderr") &
    APP_PID=$!
}

# Every process below $1, children first.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        descendants "$child"
        echo "$child"
    done
}

# Starts the program in STATE and waits until it is there; false if it never
# gets there. The root window is lit by the program's picture, since it is
# blackened first (an ended program leaves its last).
reach() { # STATE
    xsetroot -solid black
    case $1 in
    animating)
        start_in "$(work_folder sample)"
        wait_window "3D Vastreme" "$(show_limit 30)" >/dev/null && sleep 1 ;;
    box-no-file)
        start_in "$(work_folder none)"
        wait_window "3D Zindelor" "$(show_limit 30)" >/dev/null ;;
    box-no-text)
        start_in "$(work_folder sample)" --text "$WORK/no such text.txt"
        wait_window "3D Zindelor" "$(show_limit 30)" >/dev/null ;;
    root)
        start_in "$(work_folder none)" --root --text "$SOURCE_DIR/data/UnicodeGB.utf8.txt"
        expect_shown 30 "$1: the picture" window_lit root ;;
    wallpaper) # on X11, the root window too, with no daemon
        start_in "$(work_folder none)" --wallpaper --text "$SOURCE_DIR/data/UnicodeGB.utf8.txt"
        expect_shown 30 "$1: the picture" window_lit root ;;
    esac
}

for state in animating box-no-file box-no-text root wallpaper; do
    for signal in TERM INT HUP; do
        case="SIG$signal, $state"
        if ! reach "$state"; then
            fail "$case: the program never got there"
            kill -9 "$APP_PID" 2>/dev/null
            wait_exit 2
            continue
        fi
        started=$(descendants "$APP_PID")
        # The box is a process of its own: it must be among those to go.
        [[ $state == box-* && -z $started ]] && fail "$case: no process of the box's found"
        since=$(now_ns)
        kill -"$signal" "$APP_PID"
        expect_end 0 1 "$case" "$since"
        [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null && wait_exit 2
        # Its processes end just after it (the box's on its parent's death):
        # within the same limit.
        deadline=$((since + $(end_limit 1) * 1000000000))
        for pid in $started; do
            while still_running "$pid" && (($(now_ns) < deadline)); do nap 0.02; done
            if still_running "$pid"; then
                fail "$case: process $pid ($(ps -o args= -p "$pid")) still runs"
                kill -9 "$pid"
            fi
        done
        while (($(count_windows '3D Zindelor') > 0)) && (($(now_ns) < deadline)); do nap 0.05; done
        expect_eq "$(count_windows '3D Zindelor')" 0 "$case: error boxes left on the screen"
    done
done

# nohup's SIGHUP, ignored from the start, passes the program by.
folder=$(work_folder sample)
(cd "$folder" && exec nohup "${RUN_WITH[@]}" "$APP" >/dev/null 2>"$WORK/stderr") &
APP_PID=$!
if wait_window "3D Vastreme" "$(show_limit 30)" >/dev/null; then
    kill -HUP "$APP_PID"
    wait_exit 1
    expect_eq "$EXIT_STATUS" running "SIGHUP under nohup"
    since=$(now_ns)
    kill -TERM "$APP_PID"
    expect_end 0 2 "SIGTERM after an ignored SIGHUP" "$since"
else
    fail "under nohup: no window"
fi
finish
