# Real Wayland compositors for the process tests, and ways to drive them from
# outside: sway on its headless backend (a wlroots compositor with the layer
# shell) run by a throwaway user, its outputs made and sized at will, taken
# with grim, typed on with wtype and pointed at with our own virtual pointer;
# and weston in a window of a virtual X display (a desktop shell with no
# layer shell). Sourced after tests/process/lib.sh, whose WORK, fail and
# APP_PID it uses; its own cleanup runs before lib.sh's.

SWAY_PID="" SWAY_RUNTIME="" SWAY_USER="" SWAY_ADDED_USER="" SWAYSOCK=""
SWAY_AS=()         # how a command runs as the compositor's user
KEYBOARD_PID=""    # the wtype that holds the seat's keyboard
POINTER_PID=""     # vastreme_test_pointer
POINTER_IN="" POINTER_OUT=""
WINDOW_PIDS=()     # clients opened as windows
WESTON_PID="" WESTON_WINDOW=""
# Every process of a run of the program carries this in its environment, so
# the children it forks are found even once they have lost their parent, and
# never confused with another test's run of the same binary.
APP_MARK="VASTREME_TEST_RUN=$$-$RANDOM"
# What sway draws where no surface is (its clear colour), and the colours
# weston's desktop is given, so that their pixels can be told from ours.
SWAY_EMPTY='#3F3F3F'
WESTON_BACKGROUND='#20E040' WESTON_PANEL='#E02080'

compositors_cleanup() {
    stop_app_processes
    stop_sway
    stop_weston
    cleanup
}
trap compositors_cleanup EXIT

# ---- the program --------------------------------------------------------

# Starts the program with the arguments given, on the compositor of
# WAYLAND_DISPLAY and no X display (it must not pick X over Wayland), output
# to $WORK/stdout and $WORK/stderr; sets APP_PID.
start_program() {
    (exec env -u DISPLAY "$APP_MARK" "${RUN_WITH[@]}" "$APP" "$@" >"$WORK/stdout" 2>"$WORK/stderr") &
    APP_PID=$!
}

# Pids of the processes of the current run still alive (zombies aside).
app_processes() {
    grep -lzxF "$APP_MARK" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

# The children of the program's first process.
app_children() {
    [[ -n $APP_PID ]] && pgrep -P "$APP_PID"
}

stop_app_processes() {
    local pids
    pids=$(app_processes)
    [[ -n $pids ]] && kill -9 $pids 2>/dev/null
    [[ -n $APP_PID ]] && wait "$APP_PID" 2>/dev/null
    APP_PID=""
}

# Expects no process of the run left within $1 s (see end_limit: children
# end just after their parent); $2 says when. Kills what is left, so the
# next run starts clean.
expect_no_process_left() {
    local deadline=$(($(now_ns) + $(end_limit "$1") * 1000000000)) left
    while left=$(app_processes) && [[ -n $left ]] && (($(now_ns) < deadline)); do
        sleep 0.05
    done
    if [[ -n $left ]]; then
        fail "$2: processes left behind: $(ps -o pid=,ppid=,stat=,args= -p "$(echo $left | tr ' ' ,)" | tr '\n' ';')"
        kill -9 $left 2>/dev/null
    fi
}

# ---- pictures -----------------------------------------------------------

# Share of a picture's pixels, in thousandths, that are exactly colour $2.
colour_share() {
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:int(mean.r*1000)]' info:
}

# Share of a picture's pixels, in thousandths, brighter than 10%.
lit_share() {
    convert "$1" -alpha off -colorspace Gray -threshold 10% -format '%[fx:int(mean*1000)]' info:
}

# Pixels that differ from the picture made of its own 2x2 blocks: none when
# a surface drawn at half the resolution was scaled up by the compositor.
finer_than_half() {
    convert "$1" -alpha off -sample 50% -sample 200% "$1.blocks.png"
    pixels_differing "$1" "$1.blocks.png"
}

# Width x height of a picture.
picture_size() {
    identify -format '%wx%h' "$1"
}

# ---- sway ---------------------------------------------------------------

# Starts sway on its headless backend. Each argument is an output, WxH@SCALE
# (physical pixels), laid left to right in the layout, top edges aligned;
# "--later N" first says that the last N are only configured, for outputs
# add_output makes while the test runs. Outputs are named HEADLESS-1, 2, ...
# in the order they are made. Exports WAYLAND_DISPLAY (the socket's absolute
# path, which any user's client can reach) and SWAYSOCK.
start_sway() {
    local later=0 specs i x=0 size scale width height
    if [[ $1 == --later ]]; then
        later=$2
        shift 2
    fi
    specs=("$@")
    command -v sway >/dev/null && command -v swaymsg >/dev/null || {
        fail "sway is not installed (scripts/install-deps --test)"
        return 1
    }
    # sway refuses to run as root: as root a throwaway user runs it.
    if (($(id -u) == 0)); then
        if [[ -z $SWAY_ADDED_USER ]]; then
            SWAY_ADDED_USER="vsway$$"
            if ! useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
                --user-group "$SWAY_ADDED_USER" 2>"$WORK/useradd"; then
                SWAY_ADDED_USER=""
                echo "skipped: sway refuses root, and no user could be made: $(cat "$WORK/useradd")"
                exit 0
            fi
        fi
        SWAY_USER=$SWAY_ADDED_USER
        SWAY_AS=(setpriv --reuid="$(id -u "$SWAY_USER")" --regid="$(id -g "$SWAY_USER")" --clear-groups)
    else
        SWAY_USER=$(id -un)
        SWAY_AS=()
    fi
    # Its runtime folder as a session has it: the user's alone, 0700. Not
    # under $WORK, which only root may enter.
    SWAY_RUNTIME=$(mktemp -d /tmp/vastreme-sway.XXXXXX)
    {
        echo "xwayland disable"
        echo "swaynag_command -"
        echo "default_border none"
        echo "default_floating_border none"
        echo "focus_follows_mouse no"
        # Clients opened as windows float where the test puts them.
        echo "for_window [tiling] floating enable"
        for i in "${!specs[@]}"; do
            size=${specs[i]%@*} scale=${specs[i]#*@}
            width=${size%x*} height=${size#*x}
            echo "output HEADLESS-$((i + 1)) mode --custom $size pos $x 0 scale $scale"
            x=$((x + width / scale))
        done
    } >"$SWAY_RUNTIME/config"
    [[ -n $SWAY_ADDED_USER ]] && chown -R "$SWAY_USER:" "$SWAY_RUNTIME"
    "${SWAY_AS[@]}" env -i HOME="$SWAY_RUNTIME" XDG_RUNTIME_DIR="$SWAY_RUNTIME" PATH=/usr/bin:/bin \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        WLR_HEADLESS_OUTPUTS=$((${#specs[@]} - later)) \
        sway --config "$SWAY_RUNTIME/config" >"$WORK/sway.log" 2>&1 &
    SWAY_PID=$!
    local socket="" ipc="" deadline=$(($(date +%s) + 30))
    while (($(date +%s) < deadline)) && kill -0 "$SWAY_PID" 2>/dev/null; do
        socket=$(find "$SWAY_RUNTIME" -maxdepth 1 -type s -name 'wayland-*' | head -1)
        ipc=$(find "$SWAY_RUNTIME" -maxdepth 1 -type s -name 'sway-ipc.*.sock' | head -1)
        if [[ -n $socket && -n $ipc ]]; then
            export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
            if (($(sway_outputs | wc -l) == ${#specs[@]} - later)); then
                # A line it did not take would leave the outputs or windows
                # other than the test expects.
                ! grep -F 'Error on line' "$WORK/sway.log" >&2 || fail "sway rejected its configuration"
                return 0
            fi
        fi
        sleep 0.1
    done
    sed 's/^/  sway: /' "$WORK/sway.log" >&2
    fail "sway did not start with $((${#specs[@]} - later)) outputs"
    return 1
}

# swaymsg as the compositor's user.
sway_msg() {
    "${SWAY_AS[@]}" env SWAYSOCK="$SWAYSOCK" swaymsg "$@"
}

# The active outputs, one a line: NAME X Y WIDTH HEIGHT SCALE, the place and
# size in the layout's (logical) coordinates.
sway_outputs() {
    sway_msg -r -t get_outputs 2>/dev/null |
        jq -r '.[] | select(.active) | "\(.name) \(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height) \(.scale)"'
}

# The output's size in physical pixels, as grim takes it: WxH.
output_pixels() {
    sway_msg -r -t get_outputs | jq -r --arg name "$1" \
        '.[] | select(.name == $name) | "\(.current_mode.width)x\(.current_mode.height)"'
}

# Makes one more headless output while sway runs; sets NEW_OUTPUT to its name.
add_output() {
    local before
    before=$(sway_outputs | cut -d' ' -f1)
    sway_msg create_output >/dev/null || fail "swaymsg create_output failed"
    NEW_OUTPUT=$(sway_outputs | cut -d' ' -f1 | grep -vxF "$before" | head -1)
}

# Screenshot of output $1 into $2, in physical pixels.
screenshot() {
    grim -o "$1" "$2" 2>>"$WORK/grim.log"
}

# Keeps a keyboard on the seat for the rest of the session. A headless sway
# has none, and the one each wtype brings comes and goes with it: a client
# would be handed a keyboard only after that wtype's key was pressed, and
# see the key as already down when focus arrives, never as a press.
hold_keyboard() {
    wtype -s 3600000 >/dev/null 2>&1 & # an hour: until stop_sway
    KEYBOARD_PID=$!
    local i
    for i in $(seq 100); do
        sway_msg -r -t get_inputs | jq -e 'any(.[]; .type == "keyboard")' >/dev/null && return 0
        sleep 0.05
    done
    fail "wtype's keyboard did not appear on the seat"
}

# Presses and releases key $1 (an XKB name, such as Escape) on the focused surface.
type_key() {
    wtype -k "$1" 2>>"$WORK/wtype.log" || fail "wtype -k $1 failed: $(tail -1 "$WORK/wtype.log")"
}

# Starts vastreme_test_pointer beside the program, through two pipes that
# stay open, and waits for its pointer to exist.
start_pointer() {
    local program
    program="$(dirname "$APP")/vastreme_test_pointer"
    [[ -x $program ]] || {
        fail "$program is not built"
        return 1
    }
    rm -f "$WORK/pointer.in" "$WORK/pointer.out"
    mkfifo "$WORK/pointer.in" "$WORK/pointer.out"
    "$program" <"$WORK/pointer.in" >"$WORK/pointer.out" 2>"$WORK/pointer.err" &
    POINTER_PID=$!
    exec {POINTER_IN}>"$WORK/pointer.in" {POINTER_OUT}<"$WORK/pointer.out"
    pointer_reply
}

# Waits for the pointer's "ok".
pointer_reply() {
    local reply=""
    read -r -t 10 reply <&"$POINTER_OUT"
    [[ $reply == ok ]] && return 0
    fail "the virtual pointer did not answer (said '$reply'): $(cat "$WORK/pointer.err")"
    return 1
}

# Sends one command to the pointer (move DX DY, to X Y W H, click, scroll)
# and waits until the compositor has taken it.
pointer() {
    # A pointer gone must fail the step, not kill this shell with SIGPIPE.
    [[ -n $POINTER_IN ]] && (
        trap '' PIPE
        echo "$*" >&"$POINTER_IN"
    ) 2>/dev/null || {
        fail "could not send '$*' to the virtual pointer: $(cat "$WORK/pointer.err" 2>/dev/null)"
        return 1
    }
    pointer_reply
}

# Puts the pointer at the centre of output $1.
pointer_to_output() {
    local name x y w h lx ly lw lh
    read -r name x y w h _ < <(sway_outputs | grep "^$1 ")
    [[ -n $name ]] || {
        fail "no output $1 to point at"
        return 1
    }
    # Absolute positions are fractions of the layout's bounding box.
    read -r lx ly lw lh < <(sway_outputs | awk '
        NR == 1 || $2 < x0 { x0 = $2 } NR == 1 || $3 < y0 { y0 = $3 }
        NR == 1 || $2 + $4 > x1 { x1 = $2 + $4 } NR == 1 || $3 + $5 > y1 { y1 = $3 + $5 }
        END { print x0, y0, x1 - x0, y1 - y0 }')
    pointer to $((x - lx + w / 2)) $((y - ly + h / 2)) "$lw" "$lh"
}

stop_pointer() {
    [[ -n $POINTER_IN ]] && exec {POINTER_IN}>&-
    [[ -n $POINTER_OUT ]] && exec {POINTER_OUT}<&-
    POINTER_IN="" POINTER_OUT=""
    if [[ -n $POINTER_PID ]]; then
        kill "$POINTER_PID" 2>/dev/null
        wait "$POINTER_PID" 2>/dev/null
    fi
    POINTER_PID=""
}

# Opens a client's window: runs the command given and waits until sway shows
# a view of it; sets WINDOW_PID.
open_window() {
    "$@" >>"$WORK/windows.log" 2>&1 &
    WINDOW_PID=$!
    WINDOW_PIDS+=("$WINDOW_PID")
    local i
    for i in $(seq 200); do
        [[ -n $(window_rect "$WINDOW_PID") ]] && return 0
        sleep 0.05
    done
    fail "the window of '$*' did not appear: $(tail -3 "$WORK/windows.log")"
    return 1
}

# Runs sway commands on the window of pid $1 ("fullscreen enable", ...).
window_do() {
    local pid=$1
    shift
    sway_msg "[pid=$pid] $*" >/dev/null || fail "swaymsg '[pid=$pid] $*' failed"
}

# Where the window of pid $1 draws its content, in the layout: X Y W H.
window_rect() {
    sway_msg -r -t get_tree 2>/dev/null | jq -r --argjson pid "$1" '
        [.. | objects | select(.pid? == $pid)][0] // empty
        | "\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height)"'
}

# Ends sway at once, as a crash would.
kill_sway() {
    [[ -n $SWAY_PID ]] && kill -KILL "$SWAY_PID" 2>/dev/null && wait "$SWAY_PID" 2>/dev/null
    SWAY_PID=""
}

# Ends sway and everything started on it, and the throwaway user.
stop_sway() {
    stop_pointer
    local pid
    for pid in "${WINDOW_PIDS[@]}" $KEYBOARD_PID; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    WINDOW_PIDS=() KEYBOARD_PID=""
    if [[ -n $SWAY_PID ]]; then
        kill "$SWAY_PID" 2>/dev/null
        for _ in $(seq 100); do
            kill -0 "$SWAY_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL "$SWAY_PID" 2>/dev/null
        wait "$SWAY_PID" 2>/dev/null
        SWAY_PID=""
    fi
    if [[ -n $SWAY_ADDED_USER ]]; then
        # Whatever the user still runs was started here; userdel needs it gone.
        local pids
        pids=$(pgrep -u "$SWAY_ADDED_USER")
        [[ -n $pids ]] && kill -KILL $pids 2>/dev/null && sleep 0.2
        userdel "$SWAY_ADDED_USER" || echo "could not remove the user $SWAY_ADDED_USER" >&2
        SWAY_ADDED_USER=""
    fi
    [[ -n $SWAY_RUNTIME ]] && rm -rf "$SWAY_RUNTIME"
    SWAY_RUNTIME=""
    return 0
}

# ---- weston -------------------------------------------------------------

# Starts weston's desktop shell with an output of WxH ($1) at scale $2, in a
# window of a virtual X display of its own; exports WAYLAND_DISPLAY and
# DISPLAY, sets WESTON_WINDOW (its X window) once the desktop is drawn.
start_weston() {
    local size=$1 scale=${2:-1} width height
    width=${size%x*} height=${size#*x}
    command -v weston >/dev/null || {
        fail "weston is not installed (scripts/install-deps --test)"
        return 1
    }
    # Room beside weston's window for the X pointer, which would otherwise
    # move over the program's surface and count as a move.
    NO_WM=1 start_virtual_display "$((width + 64))x$((height + 64))" || {
        fail "no virtual display for weston"
        return 1
    }
    xdotool mousemove $((width + 32)) $((height + 32))
    export XDG_RUNTIME_DIR="$WORK/weston-runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # Colours of its own, to tell the desktop's pixels from the program's.
    printf '[core]\nidle-time=0\n[shell]\nbackground-color=0xff%s\npanel-color=0xff%s\nlocking=false\nanimation=none\nstartup-animation=none\n' \
        "${WESTON_BACKGROUND#\#}" "${WESTON_PANEL#\#}" >"$WORK/weston.ini"
    weston --config="$WORK/weston.ini" --backend=x11-backend.so --socket=vastreme-test \
        --width="$((width / scale))" --height="$((height / scale))" --scale="$scale" \
        >"$WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/vastreme-test"
    local i drawn=""
    for i in $(seq 300); do
        WESTON_WINDOW=$(xwininfo -root -tree 2>/dev/null | awk '/"Weston Compositor/ { print $1; exit }')
        if [[ -S $WAYLAND_DISPLAY && -n $WESTON_WINDOW ]]; then
            weston_screenshot "$WORK/weston-desktop.png"
            (($(colour_share "$WORK/weston-desktop.png" "$WESTON_BACKGROUND") > 500)) && drawn=1 && break
        fi
        kill -0 "$WESTON_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -z $drawn ]]; then
        sed 's/^/  weston: /' "$WORK/weston.log" >&2
        fail "weston's desktop did not come up"
        return 1
    fi
    # Keys typed on the X display go to weston, which hands them to its
    # focused client.
    xdotool windowfocus --sync "$WESTON_WINDOW"
}

# Screenshot of weston's output (its X window) into $1.
weston_screenshot() {
    # With no window named, import would wait for a click to pick one.
    [[ -n $WESTON_WINDOW ]] && import -window "$WESTON_WINDOW" "$1" 2>/dev/null
}

# Presses and releases key $1 (an X keysym name) on weston's focused client.
weston_key() {
    xdotool windowfocus --sync "$WESTON_WINDOW" key "$1" || fail "xdotool could not type $1"
}

stop_weston() {
    if [[ -n $WESTON_PID ]]; then
        kill "$WESTON_PID" 2>/dev/null
        wait "$WESTON_PID" 2>/dev/null
        WESTON_PID=""
        stop_virtual_display
    fi
    WESTON_WINDOW=""
    return 0
}
