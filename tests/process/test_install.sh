# Installed like a desktop program: the executable, the sample and a launcher
# named "3D Zindelor" that starts the program in the user's own folder of
# characters when there is one and in the sample's otherwise, with its icon,
# metadata and manual pages, all under the chosen prefix; and the launcher's
# command really starts it there.
source "$2/tests/process/lib.sh"

build=$(dirname "$APP")
prefix="$WORK/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
id=io.github.vastreme.Vastreme
desktop="$prefix/share/applications/$id.desktop"
for file in "$prefix/bin/vastreme" "$prefix/share/vastreme/UnicodeGB.txt" "$desktop" \
    "$prefix/share/metainfo/$id.metainfo.xml" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" \
    "$prefix/share/icons/hicolor/48x48/apps/$id.png" "$prefix/share/man/man6/vastreme.6.gz" \
    "$prefix/bin/vastreme-text" "$prefix/share/man/man1/vastreme-text.1.gz"; do
    [[ -f $file ]] || fail "not installed: ${file#$prefix/}"
done
[[ -x $prefix/bin/vastreme ]] || fail "installed program is not executable"
expect_eq "$("$prefix/bin/vastreme-text" --version)" \
    "vastreme-text $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" \
    "installed vastreme-text --version"
entry() { sed -n "s/^$1=//p" "$desktop"; }
expect_eq "$(entry Name)" "3D Zindelor" "launcher name"
launcher="$prefix/libexec/vastreme/vastreme-launch"
expect_eq "$(entry Exec)" "$launcher" "launcher command"
[[ -x $launcher ]] || fail "the launcher's script is not installed executable"
expect_eq "$(entry Icon)" "$id" "launcher icon"
[[ ";$(entry Keywords)" == *";Vastreme;"* ]] || fail "launcher keywords lack Vastreme: $(entry Keywords)"
cmp -s "$prefix/share/vastreme/UnicodeGB.txt" "$SOURCE_DIR/data/UnicodeGB.txt" || fail "sample differs"

# Start it as the launcher would, for a user with no characters of their own
# and then for one who made some with vastreme-text: it runs in the sample's
# folder, then in the user's, and finds the file (no error box) both times.
start_virtual_display 1280x1024
home="$WORK/home" xdg="$WORK/xdg-data"
mkdir -p "$home"
launch() { # folder it must run in | what
    (cd / && exec env HOME="$home" ${XDG_DATA_HOME_FOR_TEST:+XDG_DATA_HOME=$XDG_DATA_HOME_FOR_TEST} \
        "${RUN_WITH[@]}" "$launcher" 2>"$WORK/stderr") &
    APP_PID=$!
    if win=$(wait_window "3D Vastreme" 30); then
        expect_eq "$(count_windows '3D Zindelor')" 0 "no error box ($2)"
        expect_eq "$(readlink "/proc/$APP_PID/cwd")" "$1" "folder it runs in ($2)"
        sleep 1
        expect_animating "$win" "$2"
        lit=$(mean_rgb "$WORK/first.png" | tr ' ' '+')
        (($lit > 0)) || fail "nothing lit ($2)"
        expect_closes "$win" 5 "installed program ($2)"
    else
        fail "installed program showed no window ($2)"
    fi
}
launch "$prefix/share/vastreme" "no characters of the user's"
printf '春眠不觉晓\n' | XDG_DATA_HOME="$xdg" "$prefix/bin/vastreme-text" >/dev/null ||
    fail "installed vastreme-text could not write the user's file"
XDG_DATA_HOME_FOR_TEST=$xdg launch "$xdg/vastreme" "the user's characters"
finish
