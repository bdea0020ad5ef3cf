#!/usr/bin/env bash
# Figures for the Windows build under Wine against the Linux build, both on
# Mesa's llvmpipe on one virtual display: frames a second (Mesa's own count:
# its heads-up display, dumped to a file; it draws a small graph too, in both)
# and CPU time a frame (the program's process, and Wine's server too), at 524x462 and maximised on
# 1920x1080, runs alternating, medians of the pairs; and the time to the
# first lit frame, with Wine's own start-up (a console program that does
# nothing) apart.
# Usage: bench/wine_frames.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR [PAIRS] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=$(realpath "$1")/vastreme
windows=$(realpath "$2")/vastreme.exe
pairs=${3:-3}
seconds=${4:-10}
source "$root/scripts/xsession.sh"
source "$root/tests/wine/lib.sh"
work=$(mktemp -d)
cleanup() {
    [[ -n ${pid:-} ]] && kill -9 "$pid" 2>/dev/null
    end_wine
    stop_virtual_display
    rm -rf "$work"
}
trap cleanup EXIT
cp "$root/data/UnicodeGB.txt" "$work/"
start_virtual_display 1920x1080
run_windows "$(dirname "$windows")/vastreme-text.exe" --version >/dev/null 2>&1 # the prefix made

ticks=$(getconf CLK_TCK)
cpu_of() { # PID...: CPU seconds used so far by the processes, all threads
    local total=0 p
    for p in "$@"; do
        [[ -r /proc/$p/stat ]] || continue
        total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat")))
    done
    echo "$total"
}

# One run: SYSTEM SIZE -> "fps cpu-ms-per-frame first-lit-seconds"
run() {
    local system=$1 size=$2 id start lit cpu0 cpu1 frames server
    rm -rf "$work/hud" && mkdir "$work/hud"
    local hud=(env GALLIUM_HUD=fps GALLIUM_HUD_DUMP_DIR="$work/hud")
    start=$(date +%s.%N)
    if [[ $system == linux ]]; then
        (cd "$work" && exec "${hud[@]}" "$linux" >/dev/null 2>&1) &
    else
        (cd "$work" && exec "${hud[@]}" "$WINE" "$windows" >/dev/null 2>&1) &
    fi
    pid=$!
    id=$(wait_window "3D Vastreme" 60)
    # The first lit frame: the picture's mean is no longer black.
    for _ in $(seq 400); do
        import -window "$id" "$work/shot.png" 2>/dev/null || true
        [[ $(convert "$work/shot.png" -resize 1x1! -depth 8 txt:- 2>/dev/null | grep -c "#000000") -eq 0 ]] && break
        sleep 0.02
    done
    lit=$(echo "$(date +%s.%N) - $start" | bc)
    [[ $size == max ]] && wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
    sleep 3
    server=$(pgrep -x wineserver64 || pgrep -x wineserver || true)
    cpu0=$(cpu_of "$pid" $server)
    local lines0
    lines0=$(cat "$work/hud/fps" 2>/dev/null | wc -l)
    sleep "$seconds"
    cpu1=$(cpu_of "$pid" $server)
    # Mesa writes the rate a few times a second; those of the measured
    # seconds are averaged.
    frames=$(tail -n +"$((lines0 + 1))" "$work/hud/fps" |
        awk '{ s += $1; n++ } END { if (n) printf "%.1f", s / n; else print 0 }')
    close_window "$id"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "$frames $(echo "scale=1; ($cpu1 - $cpu0) * 1000 / $ticks / ($frames * $seconds)" | bc) $lit"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "pairs: $pairs, $seconds s measured a run"
for size in small max; do
    : >"$work/linux" && : >"$work/windows"
    for _ in $(seq "$pairs"); do
        run linux "$size" >>"$work/linux"
        run windows "$size" >>"$work/windows"
    done
    label=$([[ $size == small ]] && echo "524x462" || echo "maximised")
    for system in linux windows; do
        printf '%-9s %-8s fps %5s   CPU/frame %6s ms   first lit frame %5s s\n' "$label" "$system" \
            "$(cut -d' ' -f1 "$work/$system" | median)" "$(cut -d' ' -f2 "$work/$system" | median)" \
            "$(cut -d' ' -f3 "$work/$system" | median)"
    done
done
# Wine's own start-up: a console program that prints its version and ends.
for _ in 1 2 3; do
    start=$(date +%s.%N)
    run_windows "$(dirname "$windows")/vastreme-text.exe" --version >/dev/null 2>&1
    echo "$(date +%s.%N) - $start" | bc
done | median | xargs printf 'Wine start-up (vastreme-text.exe --version) %s s\n'
