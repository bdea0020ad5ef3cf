# What the tests of Windows programs on the screen share, sourced after
# tests/process/lib.sh: a Wine prefix in the test's work folder, ended with
# the test, and a virtual display on which Wine draws each window's frame
# itself (Decorated=N), so that the X window is the Windows window, frame
# included.
export WINEPREFIX="$WORK/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; cleanup' EXIT

set_key() { # KEY NAME TYPE VALUE
    "$WINE" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 || fail "reg add $1 $2"
}

# The display first: the prefix's first program starts Wine's desktop
# process, which must see the same display as the program.
start_virtual_display 1280x1024
set_key 'HKCU\Software\Wine\X11 Driver' Decorated REG_SZ N
