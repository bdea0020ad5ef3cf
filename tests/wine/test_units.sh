#!/usr/bin/env bash
# The unit tests cross-built for Windows, run under Wine: the pure logic and
# the system siblings (GBK decoding, GB2312 encoding, the code block's pages)
# on the system the program was written for.
# Usage: test_units.sh WINDOWS_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tests="$1/vastreme_tests.exe"
[[ -f $tests ]] || fail "no $tests: build the windows target first"
# The glyph file lookup of the X screensaver's modes (XDG folders, absolute
# POSIX paths) is Linux's; the Windows screensaver's is its own.
run_windows "$tests" --gtest_brief=1 --gtest_filter='-*/GlyphFileLookup.*'

