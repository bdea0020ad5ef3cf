#!/usr/bin/env bash
# vastreme-setup.exe, silently (/S) under Wine, as a user with no
# administrator: the files under %LOCALAPPDATA%\Programs\vastreme, the
# Start-menu shortcut starting in the user's folder, the entry in "Apps &
# features" and the user's screensaver; the installed vastreme.scr /s runs;
# the silent uninstall takes all of it back and keeps the user's own file
# (and a link to it, whose file the settings' text is written into), while
# the sample copied for a user who had none goes with it.
# Usage: test_installer.sh WINDOWS_BUILD_DIR SOURCE_DIR
source "$2/tests/process/lib.sh" "$1/vastreme-setup.exe" "$2"

source "$2/tests/wine/on_screen.sh"

home="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}"
programs="$home/AppData/Local/Programs/vastreme"
user_folder="$home/AppData/Roaming/vastreme"
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/3D Zindelor.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vastreme'
installed="LICENSE.txt README.txt UnicodeGB.txt uninstall.exe vastreme-text.exe vastreme.exe vastreme.scr "

registry() { # KEY VALUE: the value's data, or nothing
    "$WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

install() {
    "$WINE" "$APP" /S
    expect_eq "$?" 0 "status of the silent install"
    expect_eq "$(cd "$programs" 2>/dev/null && ls | sort | tr '\n' ' ')" "$installed" "the installed files"
    [[ -f $shortcut ]] || fail "no Start-menu shortcut"
    # A shortcut keeps its working folder as UTF-16 text.
    strings -el "$shortcut" | grep -q 'AppData\\Roaming\\vastreme$' ||
        fail "the shortcut does not start in the user's folder"
    expect_eq "$(registry "$uninstall_key" DisplayName)" "3D Zindelor" "the uninstall entry's name"
    expect_eq "$(registry "$uninstall_key" QuietUninstallString)" \
        "\"C:\\users\\${USER:-$(id -un)}\\AppData\\Local\\Programs\\vastreme\\uninstall.exe\" /S" \
        "the quiet uninstall command"
    expect_eq "$(registry 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" \
        "C:\\users\\${USER:-$(id -un)}\\AppData\\Local\\Programs\\vastreme\\vastreme.scr" \
        "the user's screensaver"
}

# The uninstaller copies itself away and runs from there, so its start
# returns at once: wait for its end, which removing its own entry marks.
# Its folder goes first and its shortcut after it, so the folder's going
# says nothing of the rest.
uninstall() {
    "$WINE" "$programs/uninstall.exe" /S
    local i
    for i in $(seq 120); do
        "$WINE" reg query "$uninstall_key" >/dev/null 2>&1 || break
        sleep 0.5
    done
    [[ -e $programs ]] && fail "the uninstall left $(cd "$programs" && ls | tr '\n' ' ')"
    [[ -e $shortcut ]] && fail "the uninstall left the shortcut"
    "$WINE" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall left its entry"
    expect_eq "$(registry 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" "" "the screensaver setting after the uninstall"
}

# A user with no file of their own gets the sample to start in, and the
# uninstall takes it back with the folder.
install
cmp -s "$user_folder/UnicodeGB.txt" "$2/data/UnicodeGB.txt" || fail "the user's folder has no copy of the sample"

# The installed screensaver runs, as Windows starts it, and ends on a key.
(cd "$WINEPREFIX/drive_c/windows/system32" && exec "$WINE" "$programs/vastreme.scr" /s 2>"$WORK/stderr") &
APP_PID=$!
if id=$(wait_window "3D Vastreme" 60); then
    sleep 5
    import -window "$id" "$WORK/saver.png"
    read -r r g b < <(mean_rgb "$WORK/saver.png")
    ((r + g + b > 15)) || fail "the installed screensaver is not lit: mean colour $r $g $b"
    xdotool key space
    wait_exit 10
    expect_eq "$EXIT_STATUS" 0 "status of the installed screensaver after a key"
else
    fail "the installed vastreme.scr /s shows no window"
fi
uninstall
[[ -e $user_folder ]] && fail "the uninstall left the sample it copied: $(ls "$user_folder")"

# A user's own file is theirs: installed over, and kept by the uninstall.
mkdir -p "$user_folder"
printf '\xb0\xa1\xb0\xa2' >"$user_folder/UnicodeGB.txt"
install
uninstall
expect_eq "$(od -An -tx1 "$user_folder/UnicodeGB.txt" 2>/dev/null | tr -d ' \n')" "b0a1b0a2" "the user's own file"

# The sample the installer copied, replaced by a text of the user's since.
rm -rf "$user_folder"
install
printf '\xe5\x95\x8a\n' >"$WORK/a.txt"
(cd "$WORK" && "$WINE" "$programs/vastreme.scr" /c --text "$(winepath -w "$WORK/a.txt")" >/dev/null 2>&1)
expect_eq "$?" 0 "status of the settings' text"
uninstall
expect_eq "$(od -An -tx1 "$user_folder/UnicodeGB.txt" 2>/dev/null | tr -d ' \n')" "b0a1" "the user's text made after the install"

# The user's file kept as a link (a dotfile manager's; a Unix link, the only
# kind Wine makes): the install leaves the link, the settings' text is
# written into the file it points to, and the uninstall keeps both.
rm -rf "$user_folder"
mkdir -p "$user_folder" "$WORK/dotfiles"
printf '\xb0\xa1\xb0\xa2' >"$WORK/dotfiles/UnicodeGB.txt"
ln -s "$WORK/dotfiles/UnicodeGB.txt" "$user_folder/UnicodeGB.txt"
install
[[ -L $user_folder/UnicodeGB.txt ]] || fail "the install replaced the user's link"
expect_eq "$(od -An -tx1 "$WORK/dotfiles/UnicodeGB.txt" | tr -d ' \n')" "b0a1b0a2" "the linked file after the install"
(cd "$WORK" && "$WINE" "$programs/vastreme.scr" /c --text "$(winepath -w "$WORK/a.txt")" >/dev/null 2>&1)
expect_eq "$?" 0 "status of the settings' text through a link"
[[ -L $user_folder/UnicodeGB.txt ]] || fail "the settings' text replaced the user's link"
expect_eq "$(od -An -tx1 "$WORK/dotfiles/UnicodeGB.txt" | tr -d ' \n')" "b0a1" "the linked file after the settings' text"
uninstall
[[ -L $user_folder/UnicodeGB.txt ]] || fail "the uninstall took the user's link"
expect_eq "$(od -An -tx1 "$WORK/dotfiles/UnicodeGB.txt" | tr -d ' \n')" "b0a1" "the linked file after the uninstall"
finish
