# SIGTERM, SIGINT and SIGHUP end the program with status 0 in every state it
# can be in: animating, with the error box up (no glyph file; a --text file
# that is missing) and drawing on the root window (--root, and --wallpaper
# on X11). Within a second the
# program and every process it started (the box has one of its own) are gone.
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

# True while process $1 runs: a zombie has ended, whoever is to reap it.
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

# Waits up to $1 seconds for the root window to be lit: the program's
# picture, since reach() blackens it first (an ended program leaves its last).
root_lit() {
    local i r g b
    for i in $(seq $(($1 * 2))); do
        import -window root "$WORK/root.png" 2>/dev/null &&
            read -r r g b < <(mean_rgb "$WORK/root.png") && ((r + g + b > 0)) && return 0
        sleep 0.5
    done
    return 1
}

# Starts the program in STATE and waits until it is there; false if it never
# gets there.
reach() { # STATE
    xsetroot -solid black
    case $1 in
    animating)
        start_in "$(work_folder sample)"
        wait_window "3D Vastreme" 30 >/dev/null && sleep 1 ;;
    box-no-file)
        start_in "$(work_folder none)"
        wait_window "3D Zindelor" 30 >/dev/null ;;
    box-no-text)
        start_in "$(work_folder sample)" --text "$WORK/no such text.txt"
        wait_window "3D Zindelor" 30 >/dev/null ;;
    root)
        start_in "$(work_folder none)" --root --text "$SOURCE_DIR/data/UnicodeGB.utf8.txt"
        root_lit 30 ;;
    wallpaper) # on X11, the root window too, with no daemon
        start_in "$(work_folder none)" --wallpaper --text "$SOURCE_DIR/data/UnicodeGB.utf8.txt"
        root_lit 30 ;;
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
        kill -"$signal" "$APP_PID"
        wait_exit 1
        expect_eq "$EXIT_STATUS" 0 "$case: exit status within a second"
        [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null && wait_exit 2
        for pid in $started; do
            if running "$pid"; then
                fail "$case: process $pid ($(ps -o args= -p "$pid")) still runs"
                kill -9 "$pid"
            fi
        done
        expect_eq "$(count_windows '3D Zindelor')" 0 "$case: error boxes left on the screen"
    done
done

# nohup's SIGHUP, ignored from the start, passes the program by.
folder=$(work_folder sample)
(cd "$folder" && exec nohup "${RUN_WITH[@]}" "$APP" >/dev/null 2>"$WORK/stderr") &
APP_PID=$!
if wait_window "3D Vastreme" 30 >/dev/null; then
    kill -HUP "$APP_PID"
    wait_exit 1
    expect_eq "$EXIT_STATUS" running "SIGHUP under nohup"
    kill -TERM "$APP_PID"
    wait_exit 2
    expect_eq "$EXIT_STATUS" 0 "SIGTERM after an ignored SIGHUP"
else
    fail "under nohup: no window"
fi
finish
