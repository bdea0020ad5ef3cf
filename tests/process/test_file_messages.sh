# What a user who started the program from a terminal learns about a glyph
# code file that cannot be shown: the error box, and one line on standard
# error naming the full path that was tried and what is known of why. An
# endless file (a link to /dev/zero) under an address-space limit ends in the
# "File too large." box within seconds, never in an abort.
source "$2/tests/process/lib.sh"

# Waits for the error box and the line; closes the box and then the window.
# $1 folder, $2 the expected line on standard error (a pattern), $3 seconds
# for the box: a bound against hanging, not a figure of speed.
expect_box_and_line() {
    local box id started=$SECONDS
    if box=$(wait_window "3D Zindelor" "$(show_limit "$3")"); then
        echo "   box after $((SECONDS - started)) s"
        # shellcheck disable=SC2053 # $2 may hold a pattern
        [[ $(cat "$WORK/stderr") == $2 ]] || fail "standard error: got '$(cat "$WORK/stderr")', expected '$2'"
        close_window "$box"
        if id=$(wait_window "3D Vastreme" "$(show_limit 10)"); then
            expect_closes "$id" 5 "after the box"
        else
            fail "no main window after the box"
        fi
    else
        fail "no error box within $(show_limit "$3") s"
    fi
    [[ -n $APP_PID ]] && kill -9 "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
    APP_PID=""
}

start_virtual_display 1280x1024

echo "-- missing"
folder=$(work_folder none)
start_app "$folder"
expect_box_and_line "$folder" "3D Vastreme: $folder/UnicodeGB.txt: File not found." 30
[[ $folder == *[][*?]* ]] && fail "the folder's name would be read as a pattern: $folder"

echo "-- a poem with a line break at its end, as iconv and editors write it"
folder=$(work_folder none)
printf '春眠不觉晓\n' | iconv -f UTF-8 -t GB2312 >"$folder/UnicodeGB.txt"
start_app "$folder"
expect_box_and_line "$folder" "3D Vastreme: $folder/UnicodeGB.txt: Read beyond end of file. It has 11\
 bytes, an odd number: a line break or a single-byte character at the end? vastreme-text makes the\
 file from UTF-8 text." 30

# A sanitizer's shadow memory needs terabytes of address space: no limit there.
if [[ -n $SANITIZED ]]; then
    echo "-- the endless file is left to the plain build"
else
    echo "-- an endless file under a 3 GiB address-space limit"
    folder=$(work_folder none)
    ln -s /dev/zero "$folder/UnicodeGB.txt"
    (cd "$folder" && ulimit -v $((3 * 1024 * 1024)) && exec "$APP" 2>"$WORK/stderr") &
    APP_PID=$!
    # How many codes fit depends on what the program has mapped before.
    expect_box_and_line "$folder" "3D Vastreme: $folder/UnicodeGB.txt: File too large.\
 No memory for more than [0-9]*,[0-9][0-9][0-9] codes." 60
fi
finish
