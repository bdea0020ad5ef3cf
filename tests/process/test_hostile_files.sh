# The real program on hostile and large glyph code files, generated here:
# each must show its window in time, animate (two screenshots a second apart
# differ), stay under its peak resident bound and close with status 0.
# Files of codes that are no character show only empty cells, whatever the
# face: there the picture stays black, and animating means the clock still
# ticks (its thread wakes every millisecond) on a black window.
source "$2/tests/process/lib.sh"

# Context switches of all the program's threads so far.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'
}

# Seeded bytes, so a failure can be repeated: $1 MiB of them.
seeded_bytes() {
    openssl enc -aes-128-ctr -nosalt -pass pass:vastreme -pbkdf2 -in /dev/zero 2>/dev/null |
        head -c $(($1 * 1024 * 1024))
}
every_code() { # all 65,536 codes, 0000 to FFFF, high byte first
    perl -e 'print pack("n*", 0 .. 65535)'
}
repeated_code() { # 啊 (B0A1) 200,000 times
    perl -e 'print "\xB0\xA1" x 200000'
}
all_crlf() {
    perl -e 'print "\r\n" x 100000'
}
single_byte_text() {
    perl -e 'print "The quick brown fox jumps over the lazy dog, 0123456789!\r\n" x 2000'
}

# Sanitizer builds use about three times the memory (and the time: see
# show_limit and end_limit).
SCALE=1
[[ -n $SANITIZED ]] && SCALE=$SANITIZED_SLOWER

# name | generator | seconds to show the window | peak resident bound, MiB |
# what shows: "glyphs", "blank" or "either" (the wall of all codes starts
# with 221 undrawable ones, and the front glyph is drawable one time in nine)
CASES=(
    "1 MiB of random bytes|seeded_bytes 1|30|700|glyphs"
    "16 MiB of random bytes|seeded_bytes 16|40|900|glyphs"
    "every one of the 65,536 codes|every_code|30|700|either"
    "one code repeated 200,000 times|repeated_code|20|300|glyphs"
    "all CR LF|all_crlf|20|300|blank"
    "only single-byte text|single_byte_text|20|300|blank"
)

pin_face "AR PL SungtiL GB" # the figures below are this face's
start_virtual_display 1280x1024
for row in "${CASES[@]}"; do
    IFS='|' read -r name generate show_within peak_mib shows <<<"$row"
    echo "-- $name"
    folder=$(work_folder none)
    $generate >"$folder/UnicodeGB.txt"
    started=$SECONDS
    start_app "$folder"
    if ! id=$(wait_window "3D Vastreme" "$(show_limit "$show_within")"); then
        fail "$name: no window within $(show_limit "$show_within") s"
        kill -9 "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
        APP_PID=""
        continue
    fi
    echo "   window after $((SECONDS - started)) s"
    sleep 2
    import -window "$id" "$WORK/first.png"
    before=$(switches "$APP_PID")
    sleep 1
    woke=$(($(switches "$APP_PID") - before))
    import -window "$id" "$WORK/second.png"
    changed=$(pixels_differing "$WORK/first.png" "$WORK/second.png")
    lit=$(($(mean_rgb "$WORK/first.png" | tr ' ' '+') + $(mean_rgb "$WORK/second.png" | tr ' ' '+')))
    if ((changed > 1000)); then
        [[ $shows == blank ]] && fail "$name: glyphs drawn where none can be ($changed pixels changed)"
    elif [[ $shows == glyphs ]]; then
        fail "$name: the picture hardly moved: $changed pixels changed in a second"
    elif ((lit > 0)); then
        fail "$name: a still picture that is not blank (mean channel sum $lit)"
    fi
    ((woke > 500)) || fail "$name: the clock is not ticking: $woke wake-ups in a second"
    echo "   $changed pixels changed and $woke wake-ups in a second"
    peak_kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$APP_PID/status" 2>/dev/null)
    echo "   peak resident $((${peak_kib:-0} / 1024)) MiB"
    if [[ -z $peak_kib ]]; then
        fail "$name: the program is gone"
    elif ((peak_kib > peak_mib * SCALE * 1024)); then
        fail "$name: peak resident $((peak_kib / 1024)) MiB, over $((peak_mib * SCALE)) MiB"
    fi
    expect_closes "$id" 5 "$name"
    [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null
    cat "$WORK/stderr" >&2
    rm -rf "$folder"
done
finish
