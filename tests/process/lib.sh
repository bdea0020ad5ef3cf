# Shared by the process tests: the program is run for real on a virtual
# display with a window manager, and checked from outside.
# Each test script is called as: test_x.sh PATH/TO/vastreme SOURCE_DIR
set -uo pipefail
APP=$(realpath "$1")
SOURCE_DIR=$(realpath "$2")
source "$SOURCE_DIR/scripts/xsession.sh"

FAILURES=0
WORK=$(mktemp -d)
APP_PID=""
cleanup() {
    [[ -n $APP_PID ]] && kill -9 "$APP_PID" 2>/dev/null
    stop_virtual_display
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
    # What was on the screen and what the program said, to tell why.
    echo "  windows: $(wmctrl -l 2>/dev/null | tr '\n' ';')" >&2
    if [[ -n $APP_PID ]]; then
        echo "  program: $(ps -o stat=,etime=,time= -p "$APP_PID" 2>/dev/null || echo gone)" >&2
    fi
    [[ -s $WORK/stderr ]] && sed 's/^/  stderr: /' "$WORK/stderr" >&2
    return 0
}

expect_eq() { # actual expected what
    [[ $1 == "$2" ]] || fail "$3: got '$1', expected '$2'"
}

expect_near() { # actual expected tolerance what
    local d=$(($1 - $2))
    ((d < 0)) && d=$((-d))
    ((d <= $3)) || fail "$4: got $1, expected $2 +- $3"
}

# A fresh folder for the program to run in, holding the bundled sample
# unless told otherwise; prints its path.
work_folder() {
    local folder="$WORK/run$RANDOM"
    mkdir -p "$folder"
    [[ ${1:-sample} == sample ]] && cp "$SOURCE_DIR/data/UnicodeGB.txt" "$folder/"
    echo "$folder"
}

# Pins the typeface: the programs started afterwards see only the installed
# face of family $1 (its lightest weight), through a private fontconfig
# configuration exported as FONTCONFIG_FILE, so what they draw does not hang
# on which other Chinese faces this machine has.
STARTUP_FONTCONFIG_FILE=${FONTCONFIG_FILE:-} # the fonts "installed" means, before any pin
pin_face() {
    local family=$1 dir="$WORK/pinned-face" file index i
    IFS='|' read -r _ file index < <(
        if [[ -n $STARTUP_FONTCONFIG_FILE ]]; then
            FONTCONFIG_FILE=$STARTUP_FONTCONFIG_FILE fc-list --format '%{weight[0]}|%{file}|%{index}\n' "$family"
        else
            env -u FONTCONFIG_FILE fc-list --format '%{weight[0]}|%{file}|%{index}\n' "$family"
        fi | sort -n | head -1)
    if [[ -z $file ]]; then
        fail "the typeface \"$family\" is not installed"
        return 1
    fi
    rm -rf "$dir"
    mkdir -p "$dir/fonts"
    ln -sf "$file" "$dir/fonts/"
    {
        echo '<?xml version="1.0"?>'
        echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
        echo "<fontconfig><dir>$dir/fonts</dir><cachedir>$dir/cache</cachedir>"
        # The other faces of a collection would be seen too.
        for i in $(fc-query --format '%{index}\n' "$file" | sort -u); do
            ((i == index)) ||
                echo "<selectfont><rejectfont><pattern><patelt name=\"index\"><int>$i</int></patelt></pattern></rejectfont></selectfont>"
        done
        echo "</fontconfig>"
    } >"$dir/fonts.conf"
    export FONTCONFIG_FILE="$dir/fonts.conf"
}

# Starts the program in folder $1 with stderr to $WORK/stderr; sets APP_PID.
start_app() {
    (cd "$1" && exec "${RUN_WITH[@]}" "$APP" 2>"$WORK/stderr") &
    APP_PID=$!
}
# How the program is started: under a sanitizer build the test environment
# names a library to preload into the program (and only into it).
RUN_WITH=(env ${SANITIZED_APP_PRELOAD:+LD_PRELOAD=$SANITIZED_APP_PRELOAD})

# Waits up to $1 seconds for the program to end and sets EXIT_STATUS to its
# exit status, or to "running" when it has not ended. (Not usable inside
# $(...): only this shell can wait for its child.)
wait_exit() {
    local i
    for i in $(seq $(($1 * 20))); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$APP_PID" 2>/dev/null; then
        EXIT_STATUS=running
        return
    fi
    wait "$APP_PID"
    EXIT_STATUS=$?
    APP_PID=""
}

# True once the program's standard error holds the text $1, waiting up to $2
# seconds: the line comes when the file is read, later on a busy machine.
stderr_says() {
    local i
    for i in $(seq $(($2 * 20))); do
        grep -qF -- "$1" "$WORK/stderr" 2>/dev/null && return 0
        sleep 0.05
    done
    grep -qF -- "$1" "$WORK/stderr" 2>/dev/null
}

# Waits until the window's outer geometry stops changing; prints it.
settled_geometry() {
    local id=$1 last="" now i
    for i in $(seq 40); do
        now=$(frame_geometry "$id")
        [[ $now == "$last" ]] && break
        last=$now
        sleep 0.1
    done
    echo "$now"
}

# Mean of the red, green and blue channels over a picture, 0..255: "R G B".
mean_rgb() {
    convert "$1" -resize 1x1! -depth 8 txt:- | sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' |
        awk '{printf "%d %d %d\n", $1, $2, $3}'
}

# Number of pixels that differ between two pictures.
pixels_differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}

# Screenshots of window $1 a second apart, into $WORK/first.png and
# $WORK/second.png.
two_shots() {
    import -window "$1" "$WORK/first.png"
    sleep 1
    import -window "$1" "$WORK/second.png"
}

# Takes two_shots of window $1 and expects the picture to have moved; $2
# says when.
expect_animating() {
    two_shots "$1"
    local changed
    changed=$(pixels_differing "$WORK/first.png" "$WORK/second.png")
    ((changed > 1000)) || fail "$2: the picture hardly moved ($changed pixels changed in a second)"
}

# Closes window $1 through the window manager and expects the program to end
# with status 0 within $2 seconds; $3 says when.
expect_closes() {
    close_window "$1"
    wait_exit "$2"
    expect_eq "$EXIT_STATUS" 0 "$3: exit status within $2 s of closing"
}

finish() {
    if ((FAILURES > 0)); then
        echo "$FAILURES check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
