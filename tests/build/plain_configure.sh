# A plain configure as on a machine with neither GoogleTest nor clang: with
# BUILD_TESTING off nothing asks for either, and the build it generates makes
# the program but no test, sanitizer or fuzz tree.
# Called as: plain_configure.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A PATH with every tool of the system's bin folders except clang's; CMake is
# told to ignore those folders themselves, where it would look on its own.
mkdir "$work/bin"
for dir in /usr/local/bin /usr/bin /bin; do
    for tool in "$dir"/*; do
        name=${tool##*/}
        [[ $name == *clang* || -e $work/bin/$name ]] && continue
        ln -s "$tool" "$work/bin/$name"
    done
done
PATH="$work/bin" command -v clang >/dev/null && fail "clang is still on the trimmed PATH"

tree="$work/tree"
PATH="$work/bin" cmake --no-warn-unused-cli -S "$source_dir" -B "$tree" -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_IGNORE_PATH="/usr/local/bin;/usr/bin;/bin" \
    >"$work/configure.log" 2>&1 || fail "configure failed"
if grep -i -E 'gtest|googletest|clang' "$work/configure.log"; then
    fail "the configure mentions GoogleTest or clang (lines above)"
fi
grep -E '^(GTest|GTEST|VASTREME_CLANG)' "$tree/CMakeCache.txt" && fail "GoogleTest or clang was looked for"

PATH="$work/bin" cmake --build "$tree" --target help >"$work/targets" 2>&1 || fail "no target list"
grep -q '\.\.\. vastreme$' "$work/targets" || fail "the program is not a target"
grep -E '\.\.\. (vastreme_tests|vastreme_fuzz|tsan|asan|fuzz)$' "$work/targets" &&
    fail "test, sanitizer or fuzz targets in a plain build"

if ((failures > 0)); then
    sed 's/^/  configure: /' "$work/configure.log" >&2
    exit 1
fi
echo "all checks passed"
