# Window abuse: a storm of resizes (down to 1 x 1 and up to the screen's size),
# maximise, minimise and restore; a quit request during a long start-up and
# while the error box is up. The program must survive each and end with
# status 0.
source "$2/tests/process/lib.sh"

start_virtual_display 1280x1024
start_app "$(work_folder sample)"
if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
    for size in "1 1" "1280 1024" "2 300" "600 1" "524 462" "1 1" "1000 700"; do
        xdotool windowsize "$id" $size
        sleep 0.05
    done
    for i in $(seq 40); do
        xdotool windowsize "$id" $((RANDOM % 1280 + 1)) $((RANDOM % 1024 + 1))
    done
    wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
    sleep 0.3
    wmctrl -i -r "$id" -b remove,maximized_vert,maximized_horz
    xdotool windowminimize "$id"
    sleep 1
    kill -0 "$APP_PID" 2>/dev/null || fail "ended while minimised"
    wmctrl -i -a "$id"
    xdotool windowsize "$id" 500 400
    sleep 1
    expect_animating "$id" "after the storm"
    expect_closes "$id" 2 "after the storm"
else
    fail "no window"
fi

# A quit request (what the desktop sends at log-out) during a long start-up:
# the program finishes starting, then ends normally.
folder=$(work_folder none)
perl -e 'print pack("n*", 0 .. 65535)' >"$folder/UnicodeGB.txt"
start_app "$folder"
sleep 1
kill -TERM "$APP_PID"
expect_end 0 60 "a quit request during start-up"

# The same while the error box is up: the box stays until it is closed,
# then the program ends normally.
start_app "$(work_folder none)"
if box=$(wait_window "3D Zindelor" "$(show_limit 30)"); then
    kill -TERM "$APP_PID"
    sleep 0.5
    close_window "$box"
    expect_end 0 5 "a quit request during the error box, the box closed"
else
    fail "no error box"
fi
finish
