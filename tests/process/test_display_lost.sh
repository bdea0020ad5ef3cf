# The display goes away under the running program: the X server killed
# under its own window, under the root-window mode and under its window over
# the screen (--saver, holding the keyboard and the pointer), and the Wayland
# compositor (weston, in a window of a virtual X display) killed under the
# native Wayland window. Each time the process ends within a second (a
# sanitizer build is given longer: see end_limit), neither hanging nor
# spinning.
source "$2/tests/process/lib.sh"

# Waits up to a second from the moment $2 (now_ns) for the program to end;
# `what` names the case.
expect_ends_within_a_second() { # what since
    local limit
    limit=$(end_limit 1)
    wait_exit "$limit" "$2"
    if [[ $EXIT_STATUS == running ]]; then
        fail "$1: still running $limit s after the display went away"
        kill -9 "$APP_PID" 2>/dev/null
        APP_PID=""
    else
        echo "  $1: ended in $EXIT_MS ms"
    fi
    grep -q "lost its connection to the display" "$WORK/stderr" ||
        fail "$1: no word of the lost display: $(head -3 "$WORK/stderr")"
}

kill_x_server() {
    GONE=$(now_ns)
    kill -9 "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}

echo "-- X server killed under the window"
start_virtual_display 1280x1024
start_app "$(work_folder sample)"
if wait_window "3D Vastreme" "$(show_limit 30)" >/dev/null; then
    sleep 1
    kill_x_server
    expect_ends_within_a_second "own window" "$GONE"
else
    fail "no window"
fi
stop_virtual_display

echo "-- X server killed under --root"
NO_WM=1 start_virtual_display 1280x1024
data=$WORK/data
mkdir -p "$data/vastreme"
cp "$SOURCE_DIR/data/UnicodeGB.txt" "$data/vastreme/"
(cd "$(work_folder none)" && exec env XDG_DATA_HOME="$data" "${RUN_WITH[@]}" "$APP" --root 2>"$WORK/stderr") &
APP_PID=$!
# Up and drawing first: the end is timed, not the start.
expect_shown 30 "--root's picture" window_lit root
kill -0 "$APP_PID" 2>/dev/null || fail "--root ended before the display went away"
kill_x_server
expect_ends_within_a_second "--root" "$GONE"
stop_virtual_display

echo "-- X server killed under --saver"
start_virtual_display 1280x1024
(cd "$(work_folder none)" && exec env -u WAYLAND_DISPLAY "${RUN_WITH[@]}" "$APP" --saver \
    --text "$SOURCE_DIR/data/UnicodeGB.utf8.txt" 2>"$WORK/stderr") &
APP_PID=$!
expect_shown 30 "--saver's picture" window_lit root
if kill -0 "$APP_PID" 2>/dev/null; then
    kill_x_server
    expect_ends_within_a_second "--saver" "$GONE"
else
    fail "--saver ended before the display went away"
fi
stop_virtual_display

echo "-- weston killed under the Wayland window"
if command -v weston >/dev/null; then
    NO_WM=1 start_virtual_display 1280x1024
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=x11-backend.so --socket=vastreme-lost --width=800 --height=600 \
        --idle-time=0 >"$WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    for _ in $(seq 200); do [[ -S $XDG_RUNTIME_DIR/vastreme-lost ]] && break; sleep 0.05; done
    # Leaks are checked by the X11 runs: SDL 2.26 leaves libdecor's frame
    # unfreed on Wayland (see test_wayland.sh).
    leaks=()
    [[ -n $SANITIZED ]] && leaks=(ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0")
    (cd "$(work_folder sample)" && exec env WAYLAND_DISPLAY=vastreme-lost SDL_VIDEODRIVER=wayland \
        "${leaks[@]}" "${RUN_WITH[@]}" "$APP" 2>"$WORK/stderr") &
    APP_PID=$!
    sleep 4
    if kill -0 "$APP_PID" 2>/dev/null; then
        gone=$(now_ns)
        kill -9 "$WESTON_PID"
        wait "$WESTON_PID" 2>/dev/null
        expect_ends_within_a_second "Wayland" "$gone"
    else
        fail "the Wayland window ended before weston was killed"
    fi
    stop_virtual_display
else
    fail "weston is not installed (scripts/install-deps --test)"
fi
finish
