# Installed like a desktop program: the executable, the sample and a launcher
# named "3D Zindelor" that starts the program in the user's own folder of
# characters when there is one and in the sample's otherwise, with its icon,
# metadata and manual pages, all under the chosen prefix, and as a display
# mode of XScreenSaver; and the launcher's command really starts it there.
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

# Where XScreenSaver looks for its display modes: the program, linked relative
# to bin/ in the daemon's folder of modes, the settings dialog's description
# of it, and the command that lists it in the user's ~/.xscreensaver.
link="$prefix/libexec/xscreensaver/vastreme"
[[ -L $link ]] || fail "not installed as a link: libexec/xscreensaver/vastreme"
expect_eq "$(readlink "$link")" ../../bin/vastreme "the mode's link"
expect_eq "$(readlink -f "$link")" "$(readlink -f "$prefix/bin/vastreme")" "the mode's link resolves to"
xml="$prefix/share/xscreensaver/config/vastreme.xml"
if [[ -f $xml ]]; then
    xmllint --noout "$xml" 2>"$WORK/xmllint" || fail "vastreme.xml is not well-formed: $(cat "$WORK/xmllint")"
    attr() { xmllint --xpath "string($1)" "$xml"; }
    expect_eq "$(attr /screensaver/@name)" vastreme "settings file's name"
    expect_eq "$(attr /screensaver/@_label)" "3D Vastreme" "settings file's label"
    expect_eq "$(attr /screensaver/@gl)" yes "settings file's GL flag"
    expect_eq "$(attr /screensaver/command/@arg)" --root "settings file's command"
    expect_eq "$(attr "/screensaver/number[@id='delay']/@arg")" "--delay %" "frame rate option"
    expect_eq "$(attr "/screensaver/number[@id='delay']/@_label")" "Frame rate" "frame rate label"
    expect_eq "$(attr "/screensaver/number[@id='delay']/@default")" 30000 "frame rate default"
    expect_eq "$(attr "/screensaver/number[@id='delay']/@convert")" invert "frame rate direction"
    expect_eq "$(attr "/screensaver/file[@id='text']/@arg")" "--text %" "text file option"
    expect_eq "$(attr "/screensaver/file[@id='text']/@_label")" "Text file" "text file label"
    [[ $(attr /screensaver/_description) == *vastreme-text* ]] ||
        fail "the description does not say how to show one's own text (vastreme-text)"
else
    fail "not installed: share/xscreensaver/config/vastreme.xml"
fi
for file in "$prefix/bin/vastreme-screensaver" "$prefix/share/man/man1/vastreme-screensaver.1.gz"; do
    [[ -f $file ]] || fail "not installed: ${file#$prefix/}"
done
out=$(zcat "$prefix/share/man/man1/vastreme-screensaver.1.gz" | groff -man -ww -z 2>&1)
[[ -z $out ]] || fail "groff warns about vastreme-screensaver(1): $out"
expect_eq "$("$prefix/bin/vastreme-text" --version)" \
    "vastreme-text $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" \
    "installed vastreme-text --version"
expect_eq "$("$prefix/bin/vastreme-screensaver" --version)" \
    "vastreme-screensaver $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" \
    "installed vastreme-screensaver --version"
entry() { sed -n "s/^$1=//p" "$desktop"; }
expect_eq "$(entry Name)" "3D Zindelor" "launcher name"
launcher="$prefix/libexec/vastreme/vastreme-launch"
expect_eq "$(entry Exec)" "$launcher" "launcher command"
[[ -x $launcher ]] || fail "the launcher's script is not installed executable"
expect_eq "$(entry Icon)" "$id" "launcher icon"
[[ ";$(entry Keywords)" == *";Vastreme;"* ]] || fail "launcher keywords lack Vastreme: $(entry Keywords)"
# Chinese readers meet it in their own script: the launcher's name and
# comment, and the metadata's name, summary and description, in Simplified
# (zh_CN) and in Traditional (zh_TW) Chinese, which are not the same text.
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
for key in Name Comment; do
    for lang in zh_CN zh_TW; do
        [[ -n $(entry "$key\\[$lang\\]") ]] || fail "the launcher has no $key[$lang]"
    done
    [[ $(entry "$key\\[zh_CN\\]") != "$(entry "$key\\[zh_TW\\]")" ]] ||
        fail "the launcher's $key is the same in zh_CN and zh_TW"
done
for lang in zh_CN zh_TW; do
    for element in name summary p; do
        grep -q "<$element xml:lang=\"$lang\">" "$metainfo" || fail "the metadata has no <$element> in $lang"
    done
done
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
    if win=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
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
