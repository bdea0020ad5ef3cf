# Installed like a desktop program: the executable, the sample and a launcher
# named "3D Zindelor" that starts the program in the sample's folder, with its
# icon, metadata and manual page, all under the chosen prefix; and the
# launcher's command really starts it there.
source "$2/tests/process/lib.sh"

build=$(dirname "$APP")
prefix="$WORK/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
id=io.github.vastreme.Vastreme
desktop="$prefix/share/applications/$id.desktop"
for file in "$prefix/bin/vastreme" "$prefix/share/vastreme/UnicodeGB.txt" "$desktop" \
    "$prefix/share/metainfo/$id.metainfo.xml" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
    "$prefix/share/icons/hicolor/48x48/apps/$id.png" "$prefix/share/man/man6/vastreme.6.gz"; do
    [[ -f $file ]] || fail "not installed: ${file#$prefix/}"
done
[[ -x $prefix/bin/vastreme ]] || fail "installed program is not executable"
entry() { sed -n "s/^$1=//p" "$desktop"; }
expect_eq "$(entry Name)" "3D Zindelor" "launcher name"
expect_eq "$(entry Exec)" "$prefix/bin/vastreme" "launcher command"
expect_eq "$(entry Path)" "$prefix/share/vastreme" "launcher folder"
expect_eq "$(entry Icon)" "$id" "launcher icon"
cmp -s "$prefix/share/vastreme/UnicodeGB.txt" "$SOURCE_DIR/data/UnicodeGB.txt" || fail "sample differs"

# Start it as the launcher would, and expect no error box: the file is found.
start_virtual_display 1280x1024
(cd "$(entry Path)" && exec "${RUN_WITH[@]}" "$(entry Exec)" 2>"$WORK/stderr") &
APP_PID=$!
if id=$(wait_window "3D Vastreme" 30); then
    expect_eq "$(count_windows '3D Zindelor')" 0 "no error box"
    expect_closes "$id" 5 "installed program"
else
    fail "installed program showed no window"
fi
finish
