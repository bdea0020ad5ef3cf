# A long run: the program animates for LONG_RUN_SECONDS (ten minutes unless
# told otherwise) with its resident memory flat after the first cycle, and
# still closes normally.
source "$2/tests/process/lib.sh"
seconds=${LONG_RUN_SECONDS:-600}
# Growth allowed after the first cycle. Glyphs are built when first shown, so
# each new pick may add its glyph's solids (the sample's 187 codes past the
# wall among them) and Mesa keeps list storage in shared buffers: a few MiB
# over ten minutes. A leak per frame (36,000 of them) still shows. A
# sanitizer build allows more: its quarantine keeps freed blocks resident.
slack_mib=${LONG_RUN_RSS_SLACK_MIB:-16}

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status"; }

pin_face "AR PL SungtiL GB" # the figures below are this face's
start_virtual_display 1280x1024
start_app "$(work_folder sample)"
if id=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
    sleep 10 # past the first 7.2 s cycle: every path has run once
    first=$(rss_kib)
    highest=$first
    for ((t = 10; t < seconds; t += 10)); do
        sleep 10
        now=$(rss_kib)
        ((now > highest)) && highest=$now
    done
    echo "resident memory: $((first / 1024)) MiB after the first cycle, at most $((highest / 1024)) MiB over ${seconds} s"
    ((highest - first <= slack_mib * 1024)) || fail "resident memory grew by $(((highest - first) / 1024)) MiB"
    expect_animating "$id" "at the end of the long run"
    expect_closes "$id" 2 "after the long run"
else
    fail "no window"
fi
finish
