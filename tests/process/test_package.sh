# The Debian package made by cpack from this build tree: its control fields
# and files are those of a desktop program and of a display mode of
# XScreenSaver, lintian finds no error in it, its
# launcher and metadata validate, and the program unpacked from it (into a
# folder, never onto this machine) starts from its launcher and shows a
# window carrying the icon.
source "$2/tests/process/lib.sh"

build=$(dirname "$APP")
if grep -q '^VASTREME_SANITIZE:STRING=.' "$build/CMakeCache.txt"; then
    echo "skipped: a sanitizer build is never packaged"
    exit 0
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
id=io.github.vastreme.Vastreme

cpack -G DEB -B "$WORK/package" --config "$build/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1 ||
    { sed 's/^/  cpack: /' "$WORK/cpack.log" >&2; fail "cpack failed"; finish; }
deb="$WORK/package/vastreme_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || { fail "no $(basename "$deb"): $(ls "$WORK/package")"; finish; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "$(field Package)" vastreme "package name"
expect_eq "$(field Version)" "$version" "package version"
expect_eq "$(field Section)" x11 "section"
expect_eq "$(field Priority)" optional "priority"
expect_eq "$(dpkg-deb -I "$deb" | sed -n 's/^ Description: //p')" \
    "animated 3D wall of extruded Chinese characters" "synopsis"
depends=$(field Depends)
# The typeface is named by hand; the libraries come from dpkg-shlibdeps.
for wanted in "fonts-noto-cjk | fonts-arphic-gbsn00lp | fonts-wqy-zenhei" "libsdl2-2.0-0 (>=" \
    "libfreetype6 (>=" "libfontconfig1 (>=" "libgl1"; do
    [[ $depends == *"$wanted"* ]] || fail "Depends lacks '$wanted': $depends"
done

# A Wayland desktop without a decoration plugin would show the window frameless.
[[ $(field Recommends) == *libdecor-0-plugin-1-cairo* ]] ||
    fail "Recommends lacks the decoration plugin: $(field Recommends)"

# It runs as a display mode of XScreenSaver, which it neither needs nor pulls in.
for wanted in xscreensaver xscreensaver-gl; do
    [[ ", $(field Suggests), " == *", $wanted, "* ]] || fail "Suggests lacks $wanted: $(field Suggests)"
done

# Files: each where Debian wants it, owned by root, nothing outside /usr.
dpkg-deb -c "$deb" >"$WORK/contents"
for path in usr/bin/vastreme usr/share/vastreme/UnicodeGB.txt \
    usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/$id.svg \
    usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/$id.png \
    usr/share/man/man6/vastreme.6.gz usr/share/doc/vastreme/copyright \
    usr/bin/vastreme-text usr/share/man/man1/vastreme-text.1.gz usr/libexec/vastreme/vastreme-launch \
    usr/share/doc/vastreme/changelog.gz usr/share/xscreensaver/config/vastreme.xml \
    usr/bin/vastreme-screensaver usr/share/man/man1/vastreme-screensaver.1.gz; do
    grep -q " \./$path\$" "$WORK/contents" || fail "not in the package: /$path"
done
grep -q '^-rwxr-xr-x .* \./usr/bin/vastreme$' "$WORK/contents" || fail "program is not mode 0755"
grep -q '^l.* \./usr/libexec/xscreensaver/vastreme -> \.\./\.\./bin/vastreme$' "$WORK/contents" ||
    fail "not in the package as a relative link: /usr/libexec/xscreensaver/vastreme"
awk '$2 != "root/root"' "$WORK/contents" | grep . && fail "files not owned by root/root"
awk '$6 !~ /^\.\/(usr\/)?$/ && $6 !~ /^\.\/usr\//' "$WORK/contents" | grep . && fail "files outside /usr"

# No error from lintian; its warnings are shown.
lintian --tag-display-limit 0 "$deb" >"$WORK/lintian" 2>&1
sed 's/^/  lintian: /' "$WORK/lintian"
grep -q '^E: ' "$WORK/lintian" && fail "lintian reports errors"

root="$WORK/root"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
desktop="$root/usr/share/applications/$id.desktop"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate says: $out"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
# The tree as a whole: the metadata's launcher and icon are installed beside it.
out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $out"

# The manual page renders without a warning.
for page in man6/vastreme.6.gz man1/vastreme-screensaver.1.gz; do
    out=$(zcat "$root/usr/share/man/$page" | groff -man -ww -z 2>&1)
    [[ -z $out ]] || fail "groff warns about the manual page $page: $out"
done
# The release is the same one everywhere it is named.
expect_eq "$(zcat "$root/usr/share/doc/vastreme/changelog.gz" | sed -n '1s/^vastreme (\([^)]*\)).*/\1/p')" \
    "$version" "changelog's version"
expect_eq "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)" "$version" \
    "metadata's latest release"

# The launcher names the package's paths; run its command from the unpacked tree.
entry() { sed -n "s/^$1=//p" "$desktop"; }
expect_eq "$(entry Exec)" /usr/libexec/vastreme/vastreme-launch "launcher command"
expect_eq "$(entry Icon)" "$id" "launcher icon"
start_virtual_display 1280x1024
mkdir -p "$WORK/home" # no characters of the user's: the sample is shown
(cd / && exec env -u XDG_DATA_HOME HOME="$WORK/home" "${RUN_WITH[@]}" "$root$(entry Exec)" \
    2>"$WORK/stderr") &
APP_PID=$!
if win=$(wait_window "3D Vastreme" "$(show_limit 30)"); then
    expect_eq "$(count_windows '3D Zindelor')" 0 "no error box"
    # The window's icon property holds the launcher's 64x64 picture, pixel for
    # pixel: width, height, then one ARGB value per pixel.
    xprop -id "$win" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON |
        sed 's/^_NET_WM_ICON=//; s/, /\n/g' >"$WORK/icon.got"
    {
        echo 64
        echo 64
        convert "$SOURCE_DIR/app/icon/64.png" -depth 8 rgba:- | od -An -v -tu1 -w4 |
            awk '{ printf "%.0f\n", (($4 * 256 + $1) * 256 + $2) * 256 + $3 }'
    } >"$WORK/icon.want"
    cmp -s "$WORK/icon.got" "$WORK/icon.want" ||
        fail "window icon (_NET_WM_ICON) is not the 64x64 icon: $(head -c 80 "$WORK/icon.got" | tr '\n' ' ')"
    expect_closes "$win" 5 "program from the package"
else
    fail "the packaged program showed no window"
fi
finish
