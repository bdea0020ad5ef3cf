# The real XScreenSaver daemon runs the installed program as its display
# mode: with ~/.xscreensaver made by vastreme-screensaver and the mode
# selected, `xscreensaver-command --activate` fills the screen with the
# moving wall of the installed sample, of the user's own characters when
# vastreme-text has made them, or of the text picked in the settings' "Text
# file" field, and on `--deactivate` the program ends within 2 s with status 0
# (a sanitizer build is given longer: see end_limit).
# The daemon refuses to run as root, so under root a throwaway user runs it.
# Set SAVE_SCREENSHOTS=FOLDER to keep the pictures.
source "$2/tests/process/lib.sh"

build=$(dirname "$APP")
for tool in xscreensaver xscreensaver-command xscreensaver-gl-visual; do
    command -v "$tool" >/dev/null || [[ -x /usr/libexec/xscreensaver/$tool ]] || {
        fail "$tool is not installed (scripts/install-deps --test installs it)"
        finish
    }
done
# The daemon puts its own folder of modes first on PATH: a vastreme there
# (the package installed on this machine) would be run instead of this build's.
if [[ -e /usr/libexec/xscreensaver/vastreme ]]; then
    echo "skipped: /usr/libexec/xscreensaver/vastreme exists, and the daemon would run it instead of this build"
    exit 0
fi

# Files the daemon's user reads must be reachable: mktemp made $WORK 0700.
chmod 755 "$WORK"
home="$WORK/home"
mkdir -p "$home"
USER_NAME=""
if (($(id -u) == 0)); then
    USER_NAME="vsaver$$"
    if ! useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group \
        "$USER_NAME" 2>"$WORK/useradd"; then
        echo "skipped: the daemon refuses root, and no user could be made: $(cat "$WORK/useradd")"
        exit 0
    fi
    chown "$USER_NAME:" "$home"
fi
REAPER_PID=""
saver_cleanup() {
    if [[ -n $REAPER_PID ]]; then
        as_user xscreensaver-command --exit >/dev/null 2>&1
        for _ in $(seq 40); do
            kill -0 "$REAPER_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill "$REAPER_PID" 2>/dev/null
    fi
    if [[ -n $USER_NAME ]]; then
        # Whatever the user still runs was started here; userdel needs it gone.
        local pids
        pids=$(pgrep -u "$USER_NAME")
        [[ -n $pids ]] && kill $pids 2>/dev/null && sleep 1
        pids=$(pgrep -u "$USER_NAME")
        [[ -n $pids ]] && kill -9 $pids 2>/dev/null && sleep 0.2
        userdel "$USER_NAME" || echo "could not remove the user $USER_NAME" >&2
    fi
    cleanup
}
trap saver_cleanup EXIT

# Commands as the daemon's user, with only the environment a session gives.
as_user() {
    local run=()
    [[ -n $USER_NAME ]] && run=(runuser -u "$USER_NAME" --)
    (cd "$home" && "${run[@]}" env -i HOME="$home" DISPLAY="$DISPLAY" PATH="$SAVER_PATH" \
        ${SANITIZED_APP_PRELOAD:+LD_PRELOAD=$SANITIZED_APP_PRELOAD} \
        ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$@")
}

prefix="$WORK/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { fail "cmake --install failed"; finish; }
# As if installed in /usr: the daemon finds its modes on PATH.
SAVER_PATH="$prefix/libexec/xscreensaver:$prefix/bin:/usr/bin:/bin"

# The user's settings: the first mode of their list, at once, with no fade,
# splash or lock; vastreme-screensaver adds the list (the system's modes come
# after it).
printf 'mode:\t\tone\nselected:\t0\nsplash:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nlock:\t\tFalse\n' \
    >"$home/.xscreensaver"
[[ -n $USER_NAME ]] && chown "$USER_NAME:" "$home/.xscreensaver"
NO_WM=1 start_virtual_display 800x600 || { fail "no virtual display"; finish; }
as_user vastreme-screensaver >"$WORK/stdout" 2>"$WORK/stderr" || fail "vastreme-screensaver failed"
grep -qxF '  GL:   "3D Vastreme"   vastreme --root   \n\' "$home/.xscreensaver" ||
    fail "~/.xscreensaver lacks the mode: $(cat "$home/.xscreensaver")"

# The daemon's helpers end before the modes they started, whose exit status
# then goes to no one: a subreaper around the daemon collects every status
# ("PID STATUS SIGNAL" lines in $WORK/reaped).
: >"$WORK/reaped"
perl -e '
    require "syscall.ph";
    syscall(&SYS_prctl, 36, 1, 0, 0, 0) == 0 or die "PR_SET_CHILD_SUBREAPER: $!\n";
    open(my $out, ">>", shift) or die "$!\n";
    $out->autoflush(1);
    defined(my $pid = fork) or die "fork: $!\n";
    if (!$pid) { exec @ARGV or die "exec: $!\n" }
    while ((my $gone = wait) > 0) { printf $out "%d %d %d\n", $gone, $? >> 8, $? & 127 }
' "$WORK/reaped" bash -c "$(declare -f as_user); $(declare -p USER_NAME home SAVER_PATH DISPLAY); \
    as_user xscreensaver --no-splash --log '$home/daemon.log'" 2>"$WORK/stderr" &
REAPER_PID=$!
for _ in $(seq 200); do
    as_user xscreensaver-command --version >/dev/null 2>&1 && grep -q 'running in process' "$home/daemon.log" 2>/dev/null && break
    sleep 0.1
done

shot_lit() { # picture: the share of pixels brighter than 10%, in thousandths
    convert "$1" -colorspace Gray -threshold 10% -format '%[fx:int(mean*1000)]' info:
}

# Activates the daemon and sets MODE_PID to the program it started; $1 says
# when, $2 is the command the daemon logs (vastreme --root by default).
MODE_PID=""
activate() {
    local since forked="forked \"${2:-vastreme --root}\""
    since=$(grep -cF "$forked" "$home/daemon.log")
    as_user xscreensaver-command --activate >/dev/null || fail "$1: --activate failed"
    MODE_PID=""
    for _ in $(seq 300); do
        MODE_PID=$(grep -F "$forked" "$home/daemon.log" | sed -n "$((since + 1))s/.* in pid \([0-9]*\).*/\1/p")
        [[ -n $MODE_PID ]] && break
        sleep 0.1
    done
    [[ -n $MODE_PID ]] || { fail "$1: the daemon did not start vastreme --root"; return 1; }
    # The daemon logs the pid of its shell, which becomes the program when it
    # has parsed the command: soon, later on a busy machine.
    local program
    program=$(readlink -f "$prefix/bin/vastreme")
    for _ in $(seq 100); do
        [[ $(readlink "/proc/$MODE_PID/exe") == "$program" ]] && break
        sleep 0.05
    done
    expect_eq "$(readlink "/proc/$MODE_PID/exe")" "$program" "$1: program run"
}

# Deactivates and expects the program ended within 2 s (see end_limit) with
# status 0.
deactivate() {
    local reaped="" start limit took
    limit=$(end_limit 2)
    as_user xscreensaver-command --deactivate >/dev/null || fail "$1: --deactivate failed"
    # Timed from when the daemon has answered: the command's own start (as
    # another user, through runuser) took most of a second on a busy machine.
    start=$(now_ns)
    while still_running "$MODE_PID" && (($(now_ns) - start <= limit * 1000000000)); do
        nap 0.05
    done
    took=$((($(now_ns) - start) / 1000000))
    if still_running "$MODE_PID"; then
        fail "$1: pid $MODE_PID still runs $limit s after --deactivate"
        return
    fi
    # Its status, once the subreaper has it (a while after it ended, on a
    # busy machine: see still_running); a bound against hanging only.
    start=$(now_ns)
    while (($(now_ns) - start <= 60 * 1000000000)); do
        reaped=$(awk -v pid="$MODE_PID" '$1 == pid { print $2, $3 }' "$WORK/reaped")
        [[ -n $reaped ]] && break
        nap 0.05
    done
    echo "$1: after --deactivate, pid $MODE_PID ended within $took ms with status and signal '$reaped'"
    expect_eq "$reaped" "0 0" "$1: exit status and signal after --deactivate"
}

# True when the screen is lit at least $2 thousandths; the picture is left
# in $1.
screen_lit() { # picture least
    import -window root "$1" && (($(shot_lit "$1") >= $2))
}

# The screen lit once the program has started (a bound against hanging, not
# a figure of speed: see show_limit), and moving.
shots() { # when | name | least lit, in thousandths
    expect_shown 30 "$1: the screen lit" screen_lit "$WORK/$2-1.png" "$3"
    sleep "$PICTURE_GAP"
    import -window root "$WORK/$2-2.png"
    [[ -n ${SAVE_SCREENSHOTS:-} ]] && cp "$WORK/$2-1.png" "$WORK/$2-2.png" "$SAVE_SCREENSHOTS/"
    local lit changed
    lit=$(shot_lit "$WORK/$2-1.png")
    changed=$(pixels_differing "$WORK/$2-1.png" "$WORK/$2-2.png")
    echo "$1: ${lit}/1000 of the screen lit, $changed pixels changed in $PICTURE_GAP s"
    ((lit >= $3)) || fail "$1: the screen is dark ($lit/1000 lit)"
    ((changed > 1000)) || fail "$1: the picture hardly moved ($changed pixels changed in $PICTURE_GAP s)"
    LIT=$lit
}

if activate "the sample"; then
    shots "the sample" sample 200
    deactivate "the sample"
fi

# The user's own characters: one row of full blocks and then only ideographic
# spaces, which are empty cells. The screen shows that row and nothing else:
# a few hundredths lit, where the sample lights nearly half. (The large glyph
# is picked from all 4221 codes, so it is a block once in 248 picks.)
(printf '■%.0s' $(seq 17) && printf '　%.0s' $(seq 4204)) | as_user vastreme-text >/dev/null 2>"$WORK/stderr" ||
    fail "vastreme-text could not write the user's file"
if activate "the user's file"; then
    shots "the user's file" own 5
    ((LIT <= 80)) || fail "the screen shows more than the user's row of blocks ($LIT/1000 lit)"
    deactivate "the user's file"
fi

# A text picked in the settings dialog's "Text file" field: the dialog puts
# `--text PATH` on the mode's command line, the path in double quotes when it
# holds a space (as its shell quoting does), and the daemon runs the line
# through the shell. With the user's glyph file gone the fallback would be
# the sample, which lights about 420/1000 of the screen; the poem's row and a
# half of glyphs and its large glyph light about a tenth.
texts="$home/my poems"
mkdir -p "$texts"
printf '床前明月光，\n疑是地上霜。\n举头望明月，\n低头思故乡。\n' >"$texts/quiet night.txt"
rm -f "$home/.local/share/vastreme/UnicodeGB.txt"
[[ -n $USER_NAME ]] && chown -R "$USER_NAME:" "$texts"
command="vastreme --root --text \"$texts/quiet night.txt\""
sed -i "s|^\(  GL:   \"3D Vastreme\"   \)vastreme --root |\1$command |" "$home/.xscreensaver"
grep -qF "$command" "$home/.xscreensaver" || fail "the mode's line did not take --text: $(cat "$home/.xscreensaver")"
if activate "the text file field" "$command"; then
    shots "the text file field" text 5
    ((LIT < 250)) || fail "the screen shows more than the poem ($LIT/1000 lit)"
    deactivate "the text file field"
fi

# The mode shows no error box; an error would be a line on standard error,
# which the daemon logs, as it logs a sanitizer's report of the program.
grep '^3D Vastreme: ' "$home/daemon.log" && fail "the program reported an error under the daemon"
grep -E -A30 '(AddressSanitizer|LeakSanitizer|ThreadSanitizer|runtime error):' "$home/daemon.log" &&
    fail "a sanitizer reported on the program under the daemon"
echo "what the daemon logged of the mode:"
grep -E 'vastreme|GL visual' "$home/daemon.log" | sed 's/^/  /'
finish
