# Helpers to run the program on a virtual X display with a window manager,
# find its windows, read their geometry, take screenshots and close them.
# Sourced by scripts/run and the process tests.

# Starts Xvfb with a WIDTHxHEIGHT screen and openbox on a free display;
# exports DISPLAY. Both are stopped by stop_virtual_display.
start_virtual_display() {
    local size=${1:-1280x1024} numberFile i
    numberFile=$(mktemp)
    # Xvfb picks a free display itself and writes its number once it is
    # ready, so runs side by side never share a display. An X server resets
    # itself whenever its last client leaves, and refuses the clients that
    # come in the meantime: the probes below (and a test's own xprop or
    # xdpyinfo between two programs) would make it reset just as openbox or
    # the program connects. -noreset keeps it up.
    Xvfb -displayfd 7 -noreset -screen 0 "${size}x24" -nolisten tcp 7>"$numberFile" 2>/dev/null &
    XVFB_PID=$!
    for i in $(seq 200); do
        [[ -s $numberFile ]] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [[ ! -s $numberFile ]]; then
        rm -f "$numberFile"
        echo "could not start a virtual display" >&2
        return 1
    fi
    export DISPLAY=":$(tr -dc 0-9 <"$numberFile")"
    rm -f "$numberFile"
    [[ ${NO_WM:-0} == 1 ]] && return 0
    # openbox makes one attempt to open the display and exits when it fails
    # ("Failed to open the display from the DISPLAY environment variable"),
    # as it did when the server was resetting. Should it exit before it has
    # taken the screen, it is started again rather than waited for; its
    # messages are kept and shown if it never comes up.
    local log attempt
    log=$(mktemp)
    for attempt in 1 2 3 4 5; do
        openbox --sm-disable >>"$log" 2>&1 &
        WM_PID=$!
        # A loaded machine can take seconds; a dead openbox is not waited for.
        for i in $(seq 600); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break 2
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill "$WM_PID" 2>/dev/null
        wait "$WM_PID" 2>/dev/null
        WM_PID=""
    done
    if [[ -z $WM_PID ]]; then
        echo "the window manager did not start on $DISPLAY; openbox said:" >&2
        sed 's/^/  /' "$log" >&2
    fi
    rm -f "$log"
    return 0
}

stop_virtual_display() {
    [[ -n ${WM_PID:-} ]] && kill "$WM_PID" 2>/dev/null && wait "$WM_PID" 2>/dev/null
    [[ -n ${XVFB_PID:-} ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    WM_PID="" XVFB_PID=""
    return 0
}

# Prints the id of the first window the window manager shows whose title is
# exactly $1, waiting up to $2 seconds (default 10). Titles are read from
# _NET_WM_NAME, which holds them as UTF-8 whatever the locale.
wait_window() {
    local title=$1 timeout=${2:-10} id i
    for i in $(seq $((timeout * 20))); do
        id=$(wmctrl -l 2>/dev/null | while read -r wid _ _ name; do
            [[ $name == "$title" ]] && echo "$wid" && break
        done)
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

# Number of windows the window manager shows with title $1.
count_windows() {
    wmctrl -l 2>/dev/null | while read -r _ _ _ name; do [[ $name == "$1" ]] && echo; done | wc -l
}

# Outer geometry of a client window, frame included: "X Y W H".
frame_geometry() {
    local id=$1 x y w h l=0 r=0 t=0 b=0 extents
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4} /  Width:/{print "w="$2} /  Height:/{print "h="$2}')"
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    if [[ -n $extents ]]; then IFS=, read -r l r t b <<<"$extents"; fi
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Screenshot of the outer window (frame included) into $2.
screenshot_window() {
    local id=$1 out=$2 x y w h
    read -r x y w h < <(frame_geometry "$id")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
}

# Asks the window manager to close a window, as its close button does.
close_window() {
    wmctrl -i -c "$1"
}
