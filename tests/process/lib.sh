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

# Time limits. The plain build is held to what a user is promised: the
# program ends within a second of the user's input or a signal (two of the
# screensaver daemon's word), a new output is covered within two seconds.
# A wait for the program to start and show something (a window, a picture,
# a line on standard error) is a bound against hanging, tens of seconds, not
# a figure of speed. A sanitizer build is there to find memory and thread
# faults, not to time the program: it starts, draws and ends several times
# slower (its leak check runs at every end), and slower again on a machine
# busy with other work, where its ends and pictures missed the plain limits
# with no fault behind them. There the tests wait as long as a slow machine
# needs. Every wait prints how long it took, so a slow run shows in the log.
SANITIZED=""
# (Read ldd's whole output: with pipefail, grep -q stopping early could fail
# the pipeline.)
[[ $(ldd "$APP" 2>/dev/null) == *lib[at]san* ]] && SANITIZED=yes
# Beside two busy loops, on a machine loaded 20 to 37 by other work, an end
# under AddressSanitizer (its leak check included) took up to a minute, and
# a lit screen under the daemon 85 s: the limits are minutes, which a
# program that works never meets and one that hangs still does.
SANITIZED_SLOWER=4         # a sanitizer build's limit to the plain build's
SANITIZED_END_LEAST=120    # seconds: an end after an input or a signal
SANITIZED_SHOWN_LEAST=120  # seconds: a window, a picture or a line shown
# Seconds between two pictures that must differ, the picture moving: there
# a sanitizer build drew less than a frame a second.
PICTURE_GAP=1
[[ -n $SANITIZED ]] && PICTURE_GAP=5

# The limit, in seconds, for the program to end after an input or a signal
# (or whatever ends it), $1 seconds in the plain build.
end_limit() {
    sanitized_limit "$1" "$SANITIZED_END_LEAST"
}

# The limit, in seconds, for the program to show something (a window, a
# picture, a line on standard error), $1 seconds in the plain build.
show_limit() {
    sanitized_limit "$1" "$SANITIZED_SHOWN_LEAST"
}

sanitized_limit() { # plain-seconds least-seconds
    local limit=$1
    if [[ -n $SANITIZED ]]; then
        limit=$(($1 * SANITIZED_SLOWER))
        ((limit < $2)) && limit=$2
    fi
    echo "$limit"
}

# Nanoseconds since the epoch, for the moments the limits are counted from:
# bash's own clock, in microseconds (date(1) would be a process to start,
# slow on a busy machine).
now_ns() {
    echo "${EPOCHREALTIME//[!0-9]/}000"
}

# Pauses for $1 seconds, starting no process (sleep(1) is one, and beside
# other work on the cores starting it took over a second here, which a wait
# for a second's end cannot spare): a read that times out on a pipe no one
# writes to.
exec {NAP_FD}<> <(:)
nap() {
    read -rt "$1" -u "$NAP_FD" _ || true
}

# True while process $1 runs. A zombie has ended: its exit status is set and
# its code runs no more. What is left is the kernel's freeing of its memory,
# which beside other work on the cores took over a second here (the process
# is reaped only after it).
still_running() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat=${stat##*) } # past the name, which may hold anything
    [[ ${stat%% *} != Z ]]
}

# Waits up to $1 seconds from the moment $2 (now_ns; default now) for the
# program to end. Sets EXIT_STATUS to its exit status, or to "running" when
# it has not ended, and EXIT_MS to the milliseconds from $2 to when it was
# seen ended (or to when the wait ended). (Not usable inside $(...): only
# this shell can wait for its child.)
wait_exit() {
    local since=${2:-$(now_ns)} now
    while now=${EPOCHREALTIME//[!0-9]/}000 && still_running "$APP_PID"; do
        if ((now - since > $1 * 1000000000)); then
            EXIT_MS=$(((now - since) / 1000000))
            EXIT_STATUS=running
            return
        fi
        nap 0.02
    done
    EXIT_MS=$(((now - since) / 1000000))
    wait "$APP_PID"
    EXIT_STATUS=$?
    APP_PID=""
}

# Expects the program to end with status $1 within $2 seconds (the plain
# build's limit: see end_limit) of the moment $4 (now_ns; default now), and
# prints how long it took; $3 says after what. A program that has not ended
# is left running, APP_PID set.
expect_end() { # status seconds what [since]
    local limit
    limit=$(end_limit "$2")
    wait_exit "$limit" "${4:-}"
    if [[ $EXIT_STATUS == running ]]; then
        echo "  $3: still running after $limit s"
    else
        echo "  $3: ended in $EXIT_MS ms$([[ -n $SANITIZED ]] && ((EXIT_MS > $2 * 1000)) &&
            echo ", over the plain build's $2 s")"
    fi
    expect_eq "$EXIT_STATUS" "$1" "$3: exit status within $limit s"
}

# Runs the command given (one that looks: takes a picture, reads a file) until
# it succeeds, starting it for up to $1 seconds (the plain build's limit: see
# show_limit), and prints how long it took; $2 says what was to show. False
# if it never did. Each run is timed from its start, when it looks: judging
# a picture can take seconds on a busy machine, and is no time of the
# program's.
expect_shown() { # seconds what command...
    local limit since looked
    limit=$(show_limit "$1")
    since=$(now_ns)
    while looked=$(((${EPOCHREALTIME//[!0-9]/}000 - since) / 1000000)) && ((looked <= limit * 1000)); do
        if "${@:3}"; then
            echo "  $2: after $looked ms$([[ -n $SANITIZED ]] && ((looked > $1 * 1000)) &&
                echo ", over the plain build's $1 s")"
            return 0
        fi
        nap 0.1
    done
    fail "$2: not within $limit s"
    return 1
}

# True once the program's standard error holds the text $1, waiting up to $2
# seconds (the plain build's limit: see show_limit): the line comes when the
# file is read, later on a busy machine.
stderr_says() {
    local limit since
    limit=$(show_limit "$2")
    since=$(now_ns)
    until grep -qF -- "$1" "$WORK/stderr" 2>/dev/null; do
        (($(now_ns) - since > limit * 1000000000)) && return 1
        nap 0.05
    done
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

# True when a picture of window $1 (an id, or root) shows a lit pixel. The
# picture is left in $WORK/lit.png.
window_lit() {
    local r g b
    import -window "$1" "$WORK/lit.png" 2>/dev/null &&
        read -r r g b < <(mean_rgb "$WORK/lit.png") && ((r + g + b > 0))
}

# Number of pixels that differ between two pictures.
pixels_differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}

# Screenshots of window $1 PICTURE_GAP apart, into $WORK/first.png and
# $WORK/second.png.
two_shots() {
    import -window "$1" "$WORK/first.png"
    sleep "$PICTURE_GAP"
    import -window "$1" "$WORK/second.png"
}

# Takes two_shots of window $1 and expects the picture to have moved; $2
# says when.
expect_animating() {
    two_shots "$1"
    local changed
    changed=$(pixels_differing "$WORK/first.png" "$WORK/second.png")
    ((changed > 1000)) || fail "$2: the picture hardly moved ($changed pixels changed in $PICTURE_GAP s)"
}

# Closes window $1 through the window manager and expects the program to end
# with status 0 within $2 seconds (the plain build's limit: see end_limit);
# $3 says when.
expect_closes() {
    local since
    close_window "$1"
    since=$(now_ns) # once the window manager has the request
    expect_end 0 "$2" "$3, closed" "$since"
}

finish() {
    if ((FAILURES > 0)); then
        echo "$FAILURES check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
