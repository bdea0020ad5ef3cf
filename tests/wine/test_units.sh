#!/usr/bin/env bash
# The unit tests cross-built for Windows, run under Wine: the pure logic and
# the system siblings (GBK decoding, GB2312 encoding, the code block's pages)
# on the system the program was written for.
# Usage: test_units.sh WINDOWS_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tests="$1/vastreme_tests.exe"
[[ -f $tests ]] || fail "no $tests: build the windows target first"
run_windows "$tests" --gtest_brief=1
