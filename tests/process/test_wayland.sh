# The program as a native Wayland client (SDL_VIDEODRIVER=wayland), under
# weston running in a window of a virtual X display: the window's app_id is
# the launcher's id, its drawing area is 524 x 462 with the title bar that
# SDL (through libdecor) draws round it, on a scale-2 output it draws at the
# output's real resolution, and its frames animate. Geometry and app_id are
# read from the client's own protocol log (WAYLAND_DEBUG=1).
source "$2/tests/process/lib.sh"

command -v weston >/dev/null || { fail "weston is not installed (scripts/install-deps --test)"; finish; }
WESTON_PID=""
stop_weston() {
    [[ -n $WESTON_PID ]] && kill "$WESTON_PID" 2>/dev/null && wait "$WESTON_PID" 2>/dev/null
    WESTON_PID=""
}
trap 'stop_weston; cleanup' EXIT

# Last value of a protocol request's arguments in the client's log.
last_request() { # request-name
    sed -n "s/.* -> [a-z_]*@[0-9]*\.$1(\(.*\))$/\1/p" "$WORK/protocol" | tail -1
}

# Under AddressSanitizer, leaks are checked by the X11 runs of the same
# program: on Wayland SDL 2.26 leaves libdecor's frame unfreed at exit, and a
# library it unloads first takes its own leftovers out of reach of a
# suppression.
LEAKS=()
[[ -n $SANITIZED ]] && LEAKS=(ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0")

for scale in 1 2; do
    echo "-- output scale $scale"
    NO_WM=1 start_virtual_display 1280x1024
    export XDG_RUNTIME_DIR="$WORK/runtime-$scale"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=x11-backend.so --socket=vastreme-test --width=1200 \
        --height=960 --scale="$scale" --idle-time=0 >"$WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    for _ in $(seq 200); do [[ -S $XDG_RUNTIME_DIR/vastreme-test ]] && break; sleep 0.05; done
    if [[ ! -S $XDG_RUNTIME_DIR/vastreme-test ]]; then
        sed 's/^/  weston: /' "$WORK/weston.log" >&2
        fail "weston did not start (scale $scale)"
        stop_weston
        stop_virtual_display
        continue
    fi
    folder=$(work_folder sample)
    (cd "$folder" && exec env WAYLAND_DISPLAY=vastreme-test SDL_VIDEODRIVER=wayland WAYLAND_DEBUG=1 \
        "${LEAKS[@]}" "${RUN_WITH[@]}" "$APP" 2>"$WORK/protocol") &
    APP_PID=$!
    for _ in $(seq $(($(show_limit 30) * 20))); do
        grep -q 'set_window_geometry' "$WORK/protocol" && break
        sleep 0.05
    done
    sleep 2 # a few frames
    expect_eq "$(last_request set_app_id)" '"io.github.vastreme.Vastreme"' "app_id (scale $scale)"
    expect_eq "$(last_request set_title)" '"3D Vastreme"' "title (scale $scale)"
    # The drawing area's buffers: 524 x 462 times the output's scale.
    size="$((524 * scale)), $((462 * scale))"
    grep -q "create_buffer(new id wl_buffer@[0-9]*, 0, $size, " "$WORK/protocol" ||
        fail "no ${size/, /x} buffer (scale $scale): $(grep -o 'create_buffer([^)]*)' "$WORK/protocol" | sort -u | tr '\n' ';')"
    [[ $scale == 1 ]] || grep -q "set_buffer_scale($scale)" "$WORK/protocol" ||
        fail "the surface is not drawn at the output's scale $scale"
    # Window geometry: the drawing area and above it the title bar.
    IFS=', ' read -r gx gy gw gh <<<"$(last_request set_window_geometry)"
    expect_eq "$gw" 524 "window width (scale $scale)"
    ((gy < 0 && gh == 462 - gy)) ||
        fail "no title bar above the drawing area (scale $scale): geometry $gx $gy $gw $gh"
    import -window root "$WORK/first.png"
    sleep "$PICTURE_GAP"
    import -window root "$WORK/second.png"
    changed=$(pixels_differing "$WORK/first.png" "$WORK/second.png")
    ((changed > 1000)) || fail "the picture hardly moved on Wayland ($changed pixels in $PICTURE_GAP s)"
    [[ -n ${SCREENSHOT_DIR:-} ]] && cp "$WORK/second.png" "$SCREENSHOT_DIR/wayland-scale$scale.png"
    # The compositor's close is SDL's quit event, as a signal is.
    since=$(now_ns)
    kill -TERM "$APP_PID"
    expect_end 0 5 "SIGTERM on Wayland (scale $scale)" "$since"
    [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null
    grep -v '^\[' "$WORK/protocol" | grep -v '^ *$' | sed 's/^/  stderr: /' | head -5 >&2
    stop_weston
    stop_virtual_display
done
finish
