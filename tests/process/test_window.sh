# The main window as a user meets it: caption, outer size with the frame,
# centred on screens of two sizes, the application's name on the desktop, and
# closed through the window manager it ends promptly with status 0.
source "$2/tests/process/lib.sh"

for screen in 1280x1024 1920x1080; do
    echo "screen $screen"
    start_virtual_display "$screen"
    start_app "$(work_folder sample)"
    if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
        read -r x y w h < <(settled_geometry "$id")
        expect_eq "${w}x${h}" "524x462" "outer size on $screen"
        sw=${screen%x*} sh=${screen#*x}
        expect_near "$x" $(((sw - 524) / 2)) 1 "frame left on $screen"
        expect_near "$y" $(((sh - 462) / 2)) 1 "frame top on $screen"
        expect_eq "$(xprop -id "$id" WM_CLASS | sed 's/.*= //')" '"3D Zindelor", "3D Zindelor"' "class name"
        expect_eq "$(xprop -id "$id" WM_ICON_NAME | sed 's/.*= //')" '"3D Zindelor"' "task-bar title"
        expect_closes "$id" 2 "on $screen"
    else
        fail "no window captioned '3D Vastreme' on $screen"
        cat "$WORK/stderr" >&2
    fi
    stop_virtual_display
done
finish
