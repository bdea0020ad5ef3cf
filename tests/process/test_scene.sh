# The whole program on the bundled sample: the picture moves (two screenshots
# a second apart differ) and the wall shows in the wall colour's range.
source "$2/tests/process/lib.sh"

pin_face "AR PL SungtiL GB" # the figures below are this face's
start_virtual_display 1280x1024
start_app "$(work_folder sample)"
if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
    sleep 2
    expect_animating "$id" "on the bundled sample"
    # The wall is lit in its material colour: red 0.4-0.6, green and blue
    # 0.3-0.7, scaled by the light. So in the top of the picture, where only
    # the wall is (the front glyph may pass there too), plenty of lit pixels
    # have green/red and blue/red between 0.5 and 1.75.
    for shot in first second; do
        read -r lit inside < <(convert "$WORK/$shot.png" -crop 100%x30%+0+0 -depth 8 txt:- |
            sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
            awk '$1 + $2 + $3 > 60 { n++; if ($2 >= 0.45 * $1 && $2 <= 1.8 * $1 &&
                                           $3 >= 0.45 * $1 && $3 <= 1.8 * $1) k++ }
                 END { printf "%d %d\n", n, k }')
        ((inside > 5000)) || fail "$shot: only $inside of $lit lit pixels in the wall colour's range"
    done
    expect_closes "$id" 2 "on the bundled sample"
else
    fail "no window"
fi
cat "$WORK/stderr" >&2
finish
