#!/usr/bin/env bash
# The same solids in the browser's build as on Linux: the web module's
# builder (stb_truetype's outlines, libtess.js's sweep), run by node, against
# FreeType's outlines and GLU's sweep here, for the same face. Every
# character, at the wall's and the front glyph's fineness: the same triangle
# count and advance, the front area within 0.1%. The characters: a handful
# of shapes (straight strokes, curves, dots, many contours, full-width
# Latin, the ideographic space) and every 4th hanzi of GB2312.
# Usage: test_solids.sh WEB_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
face=/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf # what the site ships
[[ -f $face ]] || fail "no $face (scripts/install-deps installs fonts-arphic-gbsn00lp)"
codes=(554A 5929 738B 51FA 6C38 9F0E 99A8 FF21 FF22 FF1F 3000)
codes+=($(python3 -c '
for k, (lead, trail) in enumerate((l, t) for l in range(0xB0, 0xF8) for t in range(0xA1, 0xFF)):
    if k % 4 == 0:
        try: print("%04X" % ord(bytes([lead, trail]).decode("gb2312")))
        except UnicodeDecodeError: pass'))
[[ $(fc-match -f '%{file}' "AR PL SungtiL GB") == "$face" ]] || fail "fontconfig does not find $face by its name"
linux=$("$2/vastreme_solids" "AR PL SungtiL GB" "${codes[@]}" 2>&1) ||
    fail "the Linux build: $linux"
web=$(node --no-experimental-fetch "$1/vastreme_solids.js" "$face" "${codes[@]}") ||
    fail "the web build: $web"
[[ $(wc -l <<<"$web") -eq $((2 * ${#codes[@]})) ]] || fail "the web build made: $web"
paste -d' ' <(echo "$linux") <(echo "$web") | awk '
    NF != 10 { print "FAIL: line " NR ": " $0; bad = 1; next }
    $1 != $6 || $2 != $7 { print "FAIL: lines differ: " $0; bad = 1; next }
    $3 != $8 { print "FAIL: " $1 " " $2 ": " $3 " triangles on Linux, " $8 " in the browser"; bad = 1 }
    { d = $4 - $9; if (d < 0) d = -d }
    d > 0.001 * $4 { print "FAIL: " $1 " " $2 ": front area " $4 " on Linux, " $9 " in the browser"; bad = 1 }
    $5 != $10 { print "FAIL: " $1 " " $2 ": advance " $5 " on Linux, " $10 " in the browser"; bad = 1 }
    $3 > 0 { solids++ }
    END { if (solids < 3000) { print "FAIL: only " solids " solids with triangles"; bad = 1 }
          else print solids " solids alike on both"
          exit bad }' >&2
