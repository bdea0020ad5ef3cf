# Missing platform pieces: with no display or no usable OpenGL the program
# ends at once with one sentence on standard error and status 1; with no
# typeface that covers Chinese it reports that in the error box and the
# window still opens.
source "$2/tests/process/lib.sh"

folder=$(work_folder sample)

check_refusal() { # what env-assignments...
    local what=$1
    shift
    (cd "$folder" && exec "${RUN_WITH[@]}" env "$@" "$APP" 2>"$WORK/stderr") &
    APP_PID=$!
    expect_end 1 10 "with $what"
    expect_eq "$(wc -l <"$WORK/stderr")" 1 "one line on stderr with $what"
    echo "  $what: $(cat "$WORK/stderr")"
}

check_refusal "no display" -u DISPLAY
grep -q "display" "$WORK/stderr" || fail "the message does not name the display"

start_virtual_display 1280x1024
check_refusal "no OpenGL" SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1
grep -q "OpenGL" "$WORK/stderr" || fail "the message does not name OpenGL"

# A fontconfig that knows no fonts at all.
cat >"$WORK/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$WORK/no-fonts</dir><cachedir>$WORK/cache</cachedir></fontconfig>
CONF
RUN_WITH+=(FONTCONFIG_FILE="$WORK/fonts.conf")
start_app "$folder"
if box=$(wait_window "3D Zindelor" "$(show_limit 30)"); then
    close_window "$box"
    if id=$(wait_window "3D Vastreme" "$(show_limit 10)"); then
        expect_closes "$id" 5 "after the typeface error"
    else
        fail "no window after the typeface error"
    fi
else
    fail "no error box for a missing typeface"
fi
finish
