# The whole-screen modes on a wlroots compositor: sway on its headless
# backend with two outputs of different sizes, one at scale 2, and a third
# made while the program runs. `--saver` covers every output, full-screen
# windows included, with a moving lit picture drawn at the output's own
# resolution, follows a new output within a second, and ends with status 0
# within a second of a key, a click, a scroll or a pointer move of more than
# 4 pixels (not of 1). `--wallpaper` lies behind the windows, lit where they
# leave the output bare, and ends with status 0 on SIGTERM. Either ends when
# the compositor is killed, and no process of the program outlives it. (A
# sanitizer build is given longer for each: see end_limit and show_limit.)
# Set SCREENSHOT_DIR=FOLDER to keep the pictures.
source "$2/tests/process/lib.sh"
source "$SOURCE_DIR/tests/wayland/compositors.sh"

for tool in sway swaymsg grim wtype jq weston-image; do
    command -v "$tool" >/dev/null || {
        fail "$tool is not installed (scripts/install-deps --test installs it)"
        finish
    }
done
TEXT="$SOURCE_DIR/data/UnicodeGB.utf8.txt"
LIT_LEAST=100    # thousandths of an output the wall lights, at the least
BARE_MOST=5      # thousandths of an output that may show what lies below
MOVED_LEAST=1000 # pixels of an output that change in PICTURE_GAP
END_S=1          # from an input to the end
# From a new output to its picture. The program covers one in 0.65 to 0.9 s
# here, but the clock runs from before swaymsg makes the output to the end
# of grim's first picture of it, and on some days those alone took most of
# a second: a run with nothing else going had no picture at all within the
# first second. Held to two, the program's second being the aim.
NEW_OUTPUT_S=2
NEW_OUTPUT_MS=$(($(show_limit $NEW_OUTPUT_S) * 1000))
MAGENTA='#FF00FF'
convert -size 160x160 "xc:$MAGENTA" "$WORK/magenta.png" # what the covered window shows

keep() { [[ -n ${SCREENSHOT_DIR:-} ]] && cp "$1" "$SCREENSHOT_DIR/layer-shell-$2.png"; }

# A picture's shares (thousandths) of lit pixels, of sway's bare background
# and of the window's magenta; true when it is all the program's, and lit.
judge() {
    LIT=$(lit_share "$1") BARE=$(colour_share "$1" "$SWAY_EMPTY") WINDOW=$(colour_share "$1" "$MAGENTA")
    ((LIT >= LIT_LEAST && BARE <= BARE_MOST && WINDOW <= BARE_MOST))
}

# Screenshot of output $1 into $2, judged.
look_at() {
    LIT=0 BARE=1000 WINDOW=0
    screenshot "$1" "$2" || return 1
    judge "$2"
}

# True when output $1 is all the program's, and lit.
covered() {
    look_at "$1" "$WORK/look.png"
}

# Waits up to $1 s (see show_limit) for the program to cover outputs $2...;
# false (with a failure naming what showed) if it does not, or ends first.
wait_covered() {
    local deadline=$(($(date +%s) + $(show_limit "$1"))) output
    shift
    for output in "$@"; do
        until covered "$output"; do
            if ! kill -0 "$APP_PID" 2>/dev/null || (($(date +%s) >= deadline)); then
                fail "$output is not covered by a lit picture (lit $LIT, bare $BARE, window $WINDOW per 1000)"
                return 1
            fi
            sleep 0.2
        done
    done
}

# Pixels of output $1 that change in PICTURE_GAP.
moved() {
    screenshot "$1" "$WORK/$1-a.png"
    sleep "$PICTURE_GAP"
    screenshot "$1" "$WORK/$1-b.png"
    pixels_differing "$WORK/$1-a.png" "$WORK/$1-b.png"
}

# Expects the program to end with status 0 within END_S of $1 (now_ns),
# leaving no process and having said nothing; $2 says after what.
expect_quiet_end() {
    expect_end 0 "$END_S" "$2" "$1"
    [[ $EXIT_STATUS == running ]] || expect_no_process_left 1 "$2"
    [[ -s $WORK/stdout || -s $WORK/stderr ]] &&
        fail "$2: the saver printed: $(cat "$WORK/stdout" "$WORK/stderr" | head -5)"
    stop_app_processes
}

# The outputs sway has now.
all_outputs() {
    sway_outputs | cut -d' ' -f1
}

start_sway --later 1 800x600@1 640x480@2 480x360@1 || finish
hold_keyboard
start_pointer || finish
# A window that fills the first output, which the saver must hide: the
# overlay layer is above full-screen windows, the top layer is not.
sway_msg focus output HEADLESS-1 >/dev/null
open_window weston-image "$WORK/magenta.png" || finish
window_do "$WINDOW_PID" "fullscreen enable"
look_at HEADLESS-1 "$WORK/window.png"
((WINDOW >= 150)) || fail "the full-screen window does not show ($WINDOW/1000 magenta)"

echo "-- --saver on two outputs"
pointer_to_output HEADLESS-1
start_program --saver --text "$TEXT"
if wait_covered 60 HEADLESS-1 HEADLESS-2; then
    for output in HEADLESS-1 HEADLESS-2; do
        changed=$(moved "$output")
        look_at "$output" "$WORK/$output.png"
        keep "$WORK/$output.png" "saver-$output"
        echo "$output: $(picture_size "$WORK/$output.png"), lit $LIT, bare $BARE, window $WINDOW per 1000; $changed pixels changed in $PICTURE_GAP s"
        ((BARE <= BARE_MOST)) || fail "the saver leaves $BARE/1000 of $output bare"
        ((WINDOW <= BARE_MOST)) || fail "the full-screen window shows through the saver on $output ($WINDOW/1000)"
        ((changed >= MOVED_LEAST)) || fail "the saver hardly moves on $output ($changed pixels changed in $PICTURE_GAP s)"
    done
    # Scaled up from half the resolution, a picture is all 2x2 blocks.
    finer=$(finer_than_half "$WORK/HEADLESS-2.png")
    echo "HEADLESS-2 (scale 2): $finer pixels finer than 2x2 blocks"
    ((finer >= MOVED_LEAST)) || fail "the saver on the scale-2 output is drawn at half its resolution"
    # One an output, and one started ahead for the next output.
    expect_eq "$(app_children | wc -l)" 3 "child processes, one an output and one waiting"

    pointer move 1 0
    sleep 1.5 # a jitter must not end it: nothing to wait for but time
    kill -0 "$APP_PID" 2>/dev/null || fail "the saver ended on a 1-pixel pointer move"
fi
if kill -0 "$APP_PID" 2>/dev/null; then
    echo "-- an output added"
    start=$(now_ns)
    add_output
    # Pictures as fast as grim takes them, judged afterwards: judging is
    # slower than taking, and would leave gaps in the second. Past the plain
    # build's limit (a sanitizer build waits longer) each is judged as it
    # comes, and the first covered one ends the taking.
    shots=()
    while screenshot "$NEW_OUTPUT" "$WORK/new-${#shots[@]}.png"; do
        taken=$((($(now_ns) - start) / 1000000)) # by then, surely
        ((taken <= NEW_OUTPUT_MS)) || break
        shots+=("$taken")
        ((taken > NEW_OUTPUT_S * 1000)) && judge "$WORK/new-$((${#shots[@]} - 1)).png" && break
    done
    # Once covered it stays so: the last picture tells whether any is.
    took=""
    if ((${#shots[@]} > 0)) && judge "$WORK/new-$((${#shots[@]} - 1)).png"; then
        for i in "${!shots[@]}"; do
            judge "$WORK/new-$i.png" && took=${shots[i]} && break
        done
    fi
    if [[ -n $took ]]; then
        echo "$NEW_OUTPUT: covered $took ms after it was made (lit $LIT, bare $BARE per 1000;" \
            "${#shots[@]} pictures taken)$( ((took > NEW_OUTPUT_S * 1000)) &&
                echo ", over the plain build's $NEW_OUTPUT_S s")"
        keep "$WORK/new-$i.png" "saver-$NEW_OUTPUT"
    else
        fail "the new output ${NEW_OUTPUT:-(none)} is not covered within $NEW_OUTPUT_MS ms (lit $LIT, bare $BARE per 1000)"
        wait_covered 10 "$NEW_OUTPUT" &&
            echo "$NEW_OUTPUT: covered later, by $((($(now_ns) - start) / 1000000)) ms"
    fi
    expect_eq "$(app_children | wc -l)" 4 "child processes, one an output and one waiting, with a third output"
else
    add_output # for the cases below all the same
fi
if kill -0 "$APP_PID" 2>/dev/null; then
    start=$(now_ns)
    pointer move 10 0
    expect_quiet_end "$start" "a pointer move of 10 pixels"
fi
stop_app_processes

# Each other input ends it too; the pointer rests on the output named, where
# it was when the saver came.
cases=(
    "a key|HEADLESS-1|key Escape"
    "a click|HEADLESS-1|pointer click"
    "a scroll on the scale-2 output|HEADLESS-2|pointer scroll"
)
for case in "${cases[@]}"; do
    IFS='|' read -r what output action <<<"$case"
    echo "-- --saver and $what"
    pointer_to_output "$output"
    start_program --saver --text "$TEXT"
    wait_covered 60 $(all_outputs) || {
        stop_app_processes
        continue
    }
    # Timed from when the input is sent: the pointer runs already, and is
    # timed from the command to it; a key from when wtype has typed it and
    # gone, since its own start (a new process, slow on a busy machine) is
    # no time of the program's.
    start=$(now_ns)
    case $action in
    key*) type_key "${action#key }" && start=$(now_ns) ;;
    *) $action ;;
    esac
    expect_quiet_end "$start" "$what"
done

echo "-- --wallpaper behind a window"
window_do "$WINDOW_PID" "fullscreen disable"
read -r _ _ ww wh < <(window_rect "$WINDOW_PID")
read -r _ _ _ width height _ < <(sway_outputs | grep '^HEADLESS-1 ')
# Near the first output's right edge, the window and its shadow all on it.
window_do "$WINDOW_PID" "move position $((width - ww - 40)) $(((height - wh) / 2))"
read -r wx wy ww wh < <(window_rect "$WINDOW_PID")
((wx >= width / 3 && wx + ww <= width && wy >= 0 && wy + wh <= height)) ||
    fail "the window is not in the right part of the first output (at $wx $wy, $ww x $wh)"
# The window's shadow reaches a little past its edge.
bare_part="$((wx - 16))x${height}+0+0"
window_part="${ww}x${wh}+$wx+$wy"
part_share() { # picture part colour
    convert "$1" -crop "$2" +repage "$WORK/part.png"
    colour_share "$WORK/part.png" "$3"
}
screenshot HEADLESS-1 "$WORK/before.png"
magenta_before=$(part_share "$WORK/before.png" "$window_part" "$MAGENTA")
# The part of the first output beside the window, judged as a whole output is.
beside_window() { # picture
    convert "$1" -crop "$bare_part" +repage "$1.beside.png"
    judge "$1.beside.png"
}
start_program --wallpaper --text "$TEXT"
deadline=$(($(date +%s) + $(show_limit 60)))
until screenshot HEADLESS-1 "$WORK/wallpaper-1.png" && beside_window "$WORK/wallpaper-1.png"; do
    if ! kill -0 "$APP_PID" 2>/dev/null || (($(date +%s) >= deadline)); then
        fail "the wallpaper is not lit beside the window (lit $LIT, bare $BARE per 1000)"
        break
    fi
    sleep 0.2
done
if kill -0 "$APP_PID" 2>/dev/null && wait_covered 60 $(all_outputs | grep -vx HEADLESS-1); then
    screenshot HEADLESS-1 "$WORK/wallpaper-1.png"
    sleep "$PICTURE_GAP"
    screenshot HEADLESS-1 "$WORK/wallpaper-2.png"
    keep "$WORK/wallpaper-2.png" "wallpaper-HEADLESS-1"
    beside_window "$WORK/wallpaper-1.png"
    beside_window "$WORK/wallpaper-2.png" ||
        fail "the wallpaper is not lit beside the window a second on (lit $LIT, bare $BARE per 1000)"
    changed=$(pixels_differing "$WORK/wallpaper-1.png.beside.png" "$WORK/wallpaper-2.png.beside.png")
    magenta=$(part_share "$WORK/wallpaper-2.png" "$window_part" "$MAGENTA")
    echo "beside the window: lit $LIT, bare $BARE per 1000, $changed pixels changed in $PICTURE_GAP s;" \
        "the window: $magenta/1000 magenta, $magenta_before before"
    ((changed >= MOVED_LEAST / 2)) || fail "the wallpaper hardly moves ($changed pixels changed in $PICTURE_GAP s)"
    ((magenta >= magenta_before - 10)) ||
        fail "the wallpaper hides the window ($magenta/1000 magenta, $magenta_before before)"
    start=$(now_ns)
    kill -TERM "$APP_PID"
    expect_end 0 "$END_S" "the wallpaper after SIGTERM" "$start"
    [[ $EXIT_STATUS == running ]] || expect_no_process_left 1 "the wallpaper after SIGTERM"
fi
stop_app_processes

# The compositor killed: each mode ends (its status is not ours to say) and
# takes every process of its own along.
for mode in --wallpaper --saver; do
    echo "-- $mode and the compositor killed"
    [[ -n $SWAY_PID ]] || start_sway 800x600@1 640x480@2 || break
    start_program "$mode" --text "$TEXT"
    if wait_covered 60 HEADLESS-2; then
        start=$(now_ns)
        kill_sway
        limit=$(end_limit 5)
        wait_exit "$limit" "$start"
        echo "$mode: ended $EXIT_MS ms after the compositor, with status $EXIT_STATUS"
        if [[ $EXIT_STATUS == running ]]; then
            fail "$mode still runs $limit s after the compositor was killed"
        else
            expect_no_process_left 1 "$mode after the compositor was killed"
        fi
    fi
    stop_app_processes
    stop_sway
done
finish
