#!/usr/bin/env bash
# Figures for `--saver` on a wlroots compositor (sway's headless backend, as
# the tests run it): the time from start to each output's first buffer (its
# context made current: the glyphs and the first frame follow), and
# the CPU a frame costs with two outputs against one output of the same total
# size, runs alternating, medians of the pairs. Frames are counted from the
# program's own protocol log (WAYLAND_DEBUG: one wl_surface.commit a frame);
# CPU is the whole program's, every output's process included, the
# compositor's apart. Not a test.
# Usage: bench/wayland_outputs.sh BUILD_DIR [PAIRS] [SECONDS]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pairs=${2:-3}
seconds=${3:-10}
source "$root/tests/process/lib.sh" "$1/vastreme" "$root"
source "$root/tests/wayland/compositors.sh"
ticks=$(getconf CLK_TCK)

# The CPU seconds this shell's waited-for children have used so far (times
# runs in this shell: in a $(...) it would report the subshell's).
children_cpu() {
    times >"$WORK/times"
    tail -1 "$WORK/times" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/)
                                   printf "%.2f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}

# Runs --saver for $seconds on outputs "$@" (WxH@scale). Sets RUN_CPU (the
# program's CPU seconds: its children were waited for by its first process,
# and it by this shell), RUN_FRAMES and RUN_FIRSTS (each buffer size's first
# buffer, in milliseconds from the program's first request).
run() {
    start_sway "$@" >/dev/null || return 1
    local before
    children_cpu >"$WORK/before"
    before=$(cat "$WORK/before")
    (exec env -u DISPLAY WAYLAND_DEBUG=1 "$APP" --saver --delay 0 \
        --text "$root/data/UnicodeGB.utf8.txt" 2>"$WORK/protocol") &
    APP_PID=$!
    sleep "$seconds"
    kill -TERM "$APP_PID"
    wait "$APP_PID"
    APP_PID=""
    children_cpu >"$WORK/after"
    RUN_CPU=$(echo "$(cat "$WORK/after") - $before" | bc)
    stop_sway
    RUN_FRAMES=$(grep -c 'wl_surface@[0-9]*\.commit()' "$WORK/protocol")
    RUN_FIRSTS=$(awk -F'[][]' '
        NR == 1 { t0 = $2 }
        /create_buffer\(/ {
            split($0, a, ", "); size = a[3] "x" a[4]
            if (!(size in seen)) { seen[size] = 1; printf "%s %.0f ms; ", size, $2 - t0 }
        }' "$WORK/protocol")
}

# A picture is one frame on every output: with two outputs, two frames.
declare -a two_per_picture one_per_picture
for pair in $(seq "$pairs"); do
    for layout in two one; do
        if [[ $layout == two ]]; then
            run 1000x720@1 920x720@1
            outputs=2
        else
            run 1920x720@1
            outputs=1
        fi
        per=$(echo "scale=2; 1000 * $RUN_CPU * $outputs / $RUN_FRAMES" | bc)
        printf '%-3s pair %d: %5.1f s of CPU, %5d frames, %6.2f ms of CPU a picture; first buffers: %s\n' \
            "$layout" "$pair" "$RUN_CPU" "$RUN_FRAMES" "$per" "$RUN_FIRSTS"
        if [[ $layout == two ]]; then two_per_picture+=("$per"); else one_per_picture+=("$per"); fi
    done
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "median CPU a picture: two outputs (1000x720, 920x720) $(median "${two_per_picture[@]}") ms," \
    "one 1920x720 output $(median "${one_per_picture[@]}") ms"
