#!/usr/bin/env bash
# The same solids on both systems: for a handful of characters (straight
# strokes, curves, dots, a many-contour one), the solid built from GDI's
# outlines under Wine has the same triangle count, front area (to 0.1%) and
# advance as the one built from FreeType's outlines of the same face here.
# Usage: test_solids.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
face="AR PL SungtiL GB" # the Song face the scripts install; Wine serves it to GDI too
# 啊 天 王 出 永 鼎 馨 ＡＢ ？ and the ideographic space, which has no outline
codes=(554A 5929 738B 51FA 6C38 9F0E 99A8 FF21 FF22 FF1F 3000)
linux=$("$2/vastreme_solids" "$face" "${codes[@]}")
windows=$(run_windows "$1/vastreme_solids.exe" "$face" "${codes[@]}" | tr -d '\r')
[[ $(wc -l <<<"$linux") -eq $((2 * ${#codes[@]})) ]] || fail "Linux built: $linux"
paste -d' ' <(echo "$linux") <(echo "$windows") | awk '
    NF != 10 { print "FAIL: line " NR ": " $0; bad = 1; next }
    $1 != $6 || $2 != $7 { print "FAIL: lines differ: " $0; bad = 1; next }
    $3 != $8 { print "FAIL: " $1 " " $2 ": " $3 " triangles on Linux, " $8 " on Windows"; bad = 1 }
    { d = $4 - $9; if (d < 0) d = -d }
    d > 0.001 * $4 { print "FAIL: " $1 " " $2 ": front area " $4 " on Linux, " $9 " on Windows"; bad = 1 }
    $5 != $10 { print "FAIL: " $1 " " $2 ": advance " $5 " on Linux, " $10 " on Windows"; bad = 1 }
    $3 > 0 { solids++ }
    END { if (solids < 20) { print "FAIL: only " solids " solids with triangles"; bad = 1 }
          exit bad }' >&2
echo "the same solids from both systems' outlines:"
echo "$windows"
