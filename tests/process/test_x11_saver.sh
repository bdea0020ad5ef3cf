# vastreme --saver on X11 with no screensaver daemon, as an idle tool
# (xss-lock, xautolock) starts it: one window over the whole screen and over
# every other window, holding the keyboard and the pointer, showing no
# cursor, drawing the animated wall. The user's first key, button, wheel or
# move of the pointer by more than 4 pixels ends it with status 0 within a
# second (a sanitizer build is given longer: see end_limit); a smaller move
# does not. Nothing on standard output. Under openbox and with no window
# manager (where SDL gives the window the focus itself, and another client
# then takes it). A grab another client holds for a moment is waited for;
# one it keeps is one line and status 1.
source "$2/tests/process/lib.sh"

TOOLS=$(dirname "$APP")
for tool in vastreme_test_window vastreme_test_input; do
    [[ -x $TOOLS/$tool ]] || { fail "no $TOOLS/$tool (built with the program)"; finish; }
done
INPUT=$TOOLS/vastreme_test_input
TEXT=$SOURCE_DIR/data/UnicodeGB.utf8.txt
HELD="keyboard AlreadyGrabbed pointer AlreadyGrabbed"
FREE="keyboard success pointer success"
# A screen small enough that the software renderer's frames, which the end
# of a run waits for, stay short under a sanitizer too.
SCREEN_SIZE=1024x768
OTHER_PIDS=()
trap 'kill "${OTHER_PIDS[@]}" 2>/dev/null; cleanup' EXIT

# Starts vastreme --saver in an empty folder, away from any Wayland desktop;
# sets APP_PID.
start_saver() {
    local folder
    folder=$(work_folder none)
    (cd "$folder" && exec env -u WAYLAND_DISPLAY "${RUN_WITH[@]}" "$APP" --saver --text "$TEXT" \
        >"$WORK/stdout" 2>"$WORK/stderr") &
    APP_PID=$!
}

# Opens a white W x H window of another client and waits until it shows;
# sets OTHER_ID. (openbox, just started, can drop a first map request: the
# window is mapped again until it is.)
open_white_window() { # width height
    local said="$WORK/window" i
    OTHER_ID=""
    rm -f "$said" # read nothing of a window before
    "$TOOLS/vastreme_test_window" "$1" "$2" white >"$said" &
    OTHER_PIDS+=($!)
    for i in $(seq 200); do
        read -r OTHER_ID <"$said" && break
        sleep 0.05
    done
    [[ -n $OTHER_ID ]] || return 1
    for i in $(seq 100); do
        xwininfo -id "$OTHER_ID" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
        ((i % 10 == 0)) && xdotool windowmap "$OTHER_ID"
        sleep 0.1
    done
    return 1
}

# Starts another client holding both grabs until it is killed; sets
# HOLDER_PID, or fails when it could not take them.
start_holder() {
    local i
    rm -f "$WORK/holder" # read nothing of a holder before
    "$INPUT" hold 600 >"$WORK/holder" &
    HOLDER_PID=$!
    OTHER_PIDS+=("$HOLDER_PID")
    for i in $(seq 200); do
        [[ -s $WORK/holder ]] && break
        sleep 0.05
    done
    expect_eq "$(cat "$WORK/holder")" held "the other client's grabs"
}

stop_holder() {
    kill -0 "$HOLDER_PID" 2>/dev/null || fail "the other client let go of its grabs by itself"
    kill "$HOLDER_PID" 2>/dev/null
    wait "$HOLDER_PID" 2>/dev/null
}

# Percentages of a picture's pixels that are lit (a channel above 40) and
# that are white (every channel above 250).
lit_percent() {
    convert "$1" -channel RGB -separate -evaluate-sequence max -threshold 16% \
        -format '%[fx:int(mean*100)]' info:
}
white_percent() {
    convert "$1" -channel RGB -separate -evaluate-sequence min -threshold 98% \
        -format '%[fx:int(mean*100)]' info:
}

# The id of the root window's top child.
top_window() {
    xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ / { print $1; exit }'
}

# Waits up to $1 seconds (see show_limit) until the saver is up: its window
# on top of every other, the screen lit by its first frames, and the
# keyboard and the pointer out of other clients' reach. Sets SAVER to its
# window's id.
saver_up() {
    local since limit
    SAVER=""
    since=$(now_ns)
    limit=$(show_limit "$1")
    while (($(now_ns) - since <= limit * 1000000000)); do
        kill -0 "$APP_PID" 2>/dev/null || return 1
        SAVER=$(xwininfo -root -children 2>/dev/null | awk '/"3D Vastreme"/ { print $1; exit }')
        if [[ -n $SAVER && $(top_window) == "$SAVER" && $("$INPUT" grabs) == "$HELD" ]]; then
            import -window root "$WORK/up.png" && (($(lit_percent "$WORK/up.png") > 10)) && return 0
        fi
        sleep 0.25
    done
    # What was missing, for the failure's message.
    echo "  saver's window: ${SAVER:-none}, top: $(top_window), others' grabs: $("$INPUT" grabs)," \
        "lit: $(lit_percent "$WORK/up.png" 2>/dev/null)%" >&2
    return 1
}

# Ends the saver with SIGTERM where a case left it running; expects status 0.
end_running() { # what
    [[ -z $APP_PID ]] && return
    if ! kill -0 "$APP_PID" 2>/dev/null; then # ended already, and said why
        wait_exit 0
        return
    fi
    local since
    since=$(now_ns)
    kill -TERM "$APP_PID"
    expect_end 0 1 "$1: SIGTERM" "$since"
    [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null && APP_PID=""
}

# Nothing said on a run that ended well.
expect_silent() { # what
    [[ -s $WORK/stdout ]] && fail "$1: standard output: $(head -c 200 "$WORK/stdout")"
    [[ -s $WORK/stderr ]] && fail "$1: standard error: $(head -3 "$WORK/stderr")"
}

echo "-- over the screen and every window, under openbox"
start_virtual_display "$SCREEN_SIZE"
read -r ROOT_W ROOT_H < <(xwininfo -root | awk '/  Width:/ { w = $2 } /  Height:/ { h = $2 } END { print w, h }')
open_white_window 800 600 || fail "the other client's window did not open"
sleep 0.5
import -window root "$WORK/before.png"
# What the checks below tell apart: the other window shows, the pointer has
# a cursor, and another client can grab.
before_white=$(white_percent "$WORK/before.png")
((before_white > 40)) || fail "the other window hardly shows before the saver ($before_white% white)"
before_cursor=$("$INPUT" cursor)
((before_cursor > 0)) || fail "no cursor before the saver ($before_cursor pixels)"
expect_eq "$("$INPUT" grabs)" "$FREE" "another client's grabs before the saver"

start_saver
if saver_up 60; then
    eval "$(xwininfo -id "$SAVER" | awk '/Absolute upper-left X/ { print "x=" $4 }
        /Absolute upper-left Y/ { print "y=" $4 } /  Width:/ { print "w=" $2 } /  Height:/ { print "h=" $2 }')"
    expect_eq "$x $y ${w}x$h" "0 0 ${ROOT_W}x$ROOT_H" "the saver's window against the root window"
    expect_animating root "over the screen"
    [[ -n ${SCREENSHOT_DIR:-} ]] && cp "$WORK/second.png" "$SCREENSHOT_DIR/x11-saver.png"
    lit=$(lit_percent "$WORK/second.png")
    white=$(white_percent "$WORK/second.png")
    ((lit > 20)) || fail "the screen is hardly lit under the saver ($lit%)"
    ((white < 1)) || fail "the other window shows through the saver ($white% white)"
    expect_eq "$("$INPUT" grabs)" "$HELD" "another client's grabs under the saver"
    expect_eq "$("$INPUT" cursor)" 0 "cursor pixels seen under the saver"
    # A window opened now stays under it.
    open_white_window 500 300 || fail "the later window did not open"
    sleep 1
    expect_eq "$(top_window)" "$SAVER" "the root window's top child after another window opened"
    import -window root "$WORK/later.png"
    white=$(white_percent "$WORK/later.png")
    ((white < 1)) || fail "the window opened later shows over the saver ($white% white)"
    xdotool key Escape
    expect_end 0 1 "Escape" "$(now_ns)" # from when xdotool has sent it
    expect_silent "ended by Escape"
    # All is as it was: the windows show, the pointer has its cursor, the
    # grabs are free.
    import -window root "$WORK/after.png"
    after_white=$(white_percent "$WORK/after.png")
    ((after_white > 40)) || fail "the other window does not show after the saver ($after_white% white)"
    expect_eq "$("$INPUT" grabs)" "$FREE" "another client's grabs after the saver"
    after_cursor=$("$INPUT" cursor)
    ((after_cursor > 0)) || fail "no cursor after the saver"
else
    fail "the saver never covered the screen and took the input"
fi
end_running "over the screen"

echo "-- what ends it, each from a fresh start"
# what | input | expected: an exit status, or "running" a second later.
# Pointer moves are to where the pointer was plus (dx, dy): pointer
# acceleration does not stretch them.
cases=(
    "a 1-pixel move|move 1 0|running"
    "a 4-pixel move|move 0 -4|running"
    "a 4-pixel move each way|move -4 4|running"
    "a 5-pixel move|move -5 0|0"
    "a 40-pixel move|move 40 30|0"
    "a key|key x|0"
    "a modifier key alone|key Shift_L|0"
    "a click|click 1|0"
    "a right click|click 3|0"
    "the wheel|click 5|0"
    "SIGTERM|term|0"
)
for row in "${cases[@]}"; do
    IFS='|' read -r what input expected <<<"$row"
    start_saver
    if ! saver_up 60; then
        fail "$what: the saver never came up"
        end_running "$what"
        continue
    fi
    read -r verb a b <<<"$input"
    read -r px py < <(xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')
    case $verb in
    move) xdotool mousemove $((px + a)) $((py + b)) ;;
    key) xdotool key "$a" ;;
    click) xdotool click "$a" ;;
    esac
    # Timed from when xdotool has sent the input and gone (it syncs with the
    # server as it closes): its own start, slow on a busy machine, is no
    # time of the program's.
    since=$(now_ns)
    [[ $verb == term ]] && kill -TERM "$APP_PID"
    if [[ $expected == running ]]; then
        wait_exit 1 "$since"
        expect_eq "$EXIT_STATUS" running "$what: a second later"
        echo "  $what: still running a second later"
        end_running "$what"
    else
        expect_end "$expected" 1 "$what" "$since"
        [[ $EXIT_STATUS == running ]] && end_running "$what"
    fi
    expect_silent "$what"
done
kill "${OTHER_PIDS[@]}" 2>/dev/null
OTHER_PIDS=()
stop_virtual_display

echo "-- with no window manager"
NO_WM=1 start_virtual_display "$SCREEN_SIZE"
open_white_window 800 600 || fail "the other client's window did not open"
start_saver
if saver_up 60; then
    expect_eq "$(xwininfo -id "$SAVER" | awk '/  Width:/ { w = $2 } /  Height:/ { h = $2 } END { print w "x" h }')" \
        "$SCREEN_SIZE" "the saver's window with no window manager"
    import -window root "$WORK/nowm.png"
    white=$(white_percent "$WORK/nowm.png")
    ((white < 1)) || fail "the other window shows through the saver ($white% white)"
    # Another client moves the focus: the grabs stay the saver's.
    xdotool windowfocus --sync "$OTHER_ID"
    sleep 0.5
    expect_eq "$("$INPUT" grabs)" "$HELD" "another client's grabs after it took the focus"
    expect_eq "$("$INPUT" cursor)" 0 "cursor pixels seen after the focus moved"
    xdotool click 1
    expect_end 0 1 "a click with no window manager" "$(now_ns)"
    expect_silent "with no window manager"
else
    fail "with no window manager, the saver never covered the screen and took the input"
fi
end_running "with no window manager"
kill "${OTHER_PIDS[@]}" 2>/dev/null
OTHER_PIDS=()
stop_virtual_display

echo "-- the keyboard and the pointer held by another client"
start_virtual_display "$SCREEN_SIZE"
# Held until the saver's window is up, then let go: the saver waits for them.
start_holder
start_saver
shown=no
for _ in $(seq $(($(show_limit 30) * 20))); do
    xwininfo -root -children 2>/dev/null | grep -q '"3D Vastreme"' && shown=yes && break
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.05
done
expect_eq "$shown" yes "the saver's window shown while the grabs were held"
sleep 0.5
stop_holder
if saver_up 10; then
    expect_eq "$("$INPUT" grabs)" "$HELD" "another client's grabs once the holder let go"
    xdotool key space
    expect_end 0 1 "after waiting for the grabs, a key" "$(now_ns)"
    expect_silent "after waiting for the grabs"
else
    fail "the saver did not take the keyboard and the pointer once they were let go"
fi
end_running "after waiting for the grabs"
# Held on: the saver gives up within a few seconds, saying why.
start_holder
start_saver
expect_end 1 30 "with the grabs held on"
expect_eq "$(wc -l <"$WORK/stderr")" 1 "lines on standard error with the grabs held on"
grep -q "could not take the keyboard and the pointer" "$WORK/stderr" ||
    fail "the message does not say what was missing: $(head -3 "$WORK/stderr")"
[[ -s $WORK/stdout ]] && fail "standard output with the grabs held on: $(head -c 200 "$WORK/stdout")"
[[ $EXIT_STATUS == running ]] && end_running "with the grabs held on"
stop_holder
stop_virtual_display
finish
