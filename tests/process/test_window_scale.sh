# The window on today's screens: on a desktop scaled by Xft.dpi (or by
# GDK_SCALE where Xft.dpi is unset) it opens at its 96-dpi size times the
# scale, centred; on a screen smaller than the window its title bar stays
# on screen and its size stays the one it is laid out for.
source "$2/tests/process/lib.sh"

# dpi ("" for none) | GDK_SCALE ("" for none) | screen | outer size
CASES=(
    "96||1920x1080|524x462"
    "144||1920x1080|786x693"
    "192||1920x1080|1048x924"
    "|2|1920x1080|1048x924"
    "||640x400|524x462"
)
for row in "${CASES[@]}"; do
    IFS='|' read -r dpi gdk screen size <<<"$row"
    what="Xft.dpi ${dpi:-unset}, GDK_SCALE ${gdk:-unset}, screen $screen"
    echo "-- $what"
    start_virtual_display "$screen"
    [[ -n $dpi ]] && echo "Xft.dpi: $dpi" | xrdb -merge
    folder=$(work_folder sample)
    (cd "$folder" && exec env ${gdk:+GDK_SCALE=$gdk} "${RUN_WITH[@]}" "$APP" 2>"$WORK/stderr") &
    APP_PID=$!
    if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
        read -r x y w h < <(settled_geometry "$id")
        expect_eq "${w}x${h}" "$size" "outer size ($what)"
        sw=${screen%x*} sh=${screen#*x}
        # Centred, but never above or left of the screen.
        cx=$(((sw - w) / 2)) cy=$(((sh - h) / 2))
        expect_near "$x" $((cx < 0 ? 0 : cx)) 1 "frame left ($what)"
        expect_near "$y" $((cy < 0 ? 0 : cy)) 1 "frame top ($what)"
        if [[ $screen == 640x400 ]]; then
            import -window root "$WORK/small-screen.png"
            ((y >= 0)) || fail "the title bar is above the screen: frame top $y"
        fi
        expect_animating "$id" "$what"
        expect_closes "$id" 5 "$what"
    else
        fail "no window ($what)"
    fi
    stop_virtual_display
done
# Screenshots for a person to look at, when asked for.
[[ -n ${SCREENSHOT_DIR:-} && -f $WORK/small-screen.png ]] && cp "$WORK/small-screen.png" "$SCREENSHOT_DIR/"
finish
