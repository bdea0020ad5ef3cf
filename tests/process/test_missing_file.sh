# With no "UnicodeGB.txt" the error box comes first, titled with the
# application's name; after it is closed the window appears, black and
# still, and closing it ends the program normally.
source "$2/tests/process/lib.sh"

start_virtual_display 1280x1024
start_app "$(work_folder none)"
if box=$(wait_window "3D Zindelor" "$(show_limit 30)"); then
    expect_eq "$(count_windows '3D Vastreme')" 0 \
        "main window hidden while the error box is up"
    close_window "$box"
    if id=$(wait_window "3D Vastreme" "$(show_limit 10)"); then
        sleep 1
        two_shots "$id"
        expect_eq "$(mean_rgb "$WORK/first.png")" "0 0 0" "window is black"
        expect_eq "$(pixels_differing "$WORK/first.png" "$WORK/second.png")" 0 "window stays still"
        expect_closes "$id" 2 "with the file missing"
    else
        fail "no main window after the error box"
    fi
else
    fail "no error box titled '3D Zindelor'"
fi
cat "$WORK/stderr" >&2
finish
