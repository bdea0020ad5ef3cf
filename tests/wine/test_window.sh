#!/usr/bin/env bash
# vastreme.exe as a Windows program, under Wine on a virtual display with a
# window manager: the window "3D Vastreme" at 524x462 outer, lit and moving,
# closing with status 0; in an empty folder the "File not found" box
# first and a still black window after it; at 192 dpi twice the size.
# Wine draws the window's frame itself here (Decorated=N), so the X window
# is the Windows window, frame included, and its size is the outer size.
# (Its place is the window manager's: openbox places a window Wine maps by
# its own rule, whatever place the program gave it.)
# Usage: test_window.sh WINDOWS_BUILD_DIR SOURCE_DIR
# Set SAVE_SCREENSHOTS=FOLDER to keep the pictures.
source "$2/tests/process/lib.sh" "$1/vastreme.exe" "$2"

source "$2/tests/wine/on_screen.sh"
RUN_WITH=("$WINE")

# With the sample: the window, its size and place, a lit moving picture.
start_app "$(work_folder sample)"
if id=$(wait_window "3D Vastreme" 60); then
    read -r x y w h < <(settled_geometry "$id")
    expect_eq "${w}x${h}" "524x462" "outer size"
    sleep 2
    two_shots "$id"
    read -r r g b < <(mean_rgb "$WORK/first.png")
    ((r + g + b > 30)) || fail "the wall is not lit: mean colour $r $g $b"
    expect_animating "$id" "with the sample"
    [[ -n ${SAVE_SCREENSHOTS:-} ]] && cp "$WORK/first.png" "$SAVE_SCREENSHOTS/windows-window.png"
    expect_closes "$id" 10 "with the sample"
else
    fail "no window titled '3D Vastreme'"
fi

# No glyph file: the box, titled with the application's name, then the
# black still window.
start_app "$(work_folder none)"
if box=$(wait_window "3D Zindelor" 60); then
    expect_eq "$(count_windows '3D Vastreme')" 0 "main window hidden while the error box is up"
    stderr_says "File not found" 5 || fail "standard error does not say 'File not found'"
    [[ -n ${SAVE_SCREENSHOTS:-} ]] && import -window root "$SAVE_SCREENSHOTS/windows-error-box.png"
    close_window "$box"
    if id=$(wait_window "3D Vastreme" 20); then
        sleep 1
        two_shots "$id"
        # Inside the frame Wine draws: the client area.
        convert "$WORK/first.png" -crop 400x300+60+100 +repage "$WORK/client.png"
        expect_eq "$(mean_rgb "$WORK/client.png")" "0 0 0" "window is black"
        expect_eq "$(pixels_differing "$WORK/first.png" "$WORK/second.png")" 0 "window stays still"
        expect_closes "$id" 10 "with the file missing"
    else
        fail "no main window after the error box"
    fi
else
    fail "no error box titled '3D Zindelor'"
fi

# 192 dpi, as Windows' display settings set it: the window keeps its
# physical size, twice the pixels.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
set_key 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD 192
set_key 'HKCU\Software\Wine\Fonts' LogPixels REG_DWORD 192
start_app "$(work_folder sample)"
if id=$(wait_window "3D Vastreme" 60); then
    read -r x y w h < <(settled_geometry "$id")
    expect_eq "${w}x${h}" "1048x924" "outer size at 192 dpi"
    if [[ -n ${SAVE_SCREENSHOTS:-} ]]; then
        sleep 2
        import -window "$id" "$SAVE_SCREENSHOTS/windows-192dpi.png"
    fi
    expect_closes "$id" 10 "at 192 dpi"
else
    fail "no window titled '3D Vastreme' at 192 dpi"
fi
finish
