#!/usr/bin/env bash
# vastreme.exe asked to end by Windows, under Wine: WM_CLOSE (End task) and a
# logoff's WM_QUERYENDSESSION and WM_ENDSESSION, sent from another process to
# the main window, end the program with status 0 while the "File not found"
# box is up (the box goes, and the window is never shown) and while it
# animates. The box's own close button only closes the box: the program goes
# on to its black window (test_window.sh).
# Usage: test_ending.sh WINDOWS_BUILD_DIR SOURCE_DIR
source "$2/tests/process/lib.sh" "$1/vastreme.exe" "$2"
BUILD=$(realpath "$1")

source "$2/tests/wine/on_screen.sh"
RUN_WITH=("$WINE")

# Wine hands a message from one process to another through its server, and a
# process's end takes it a moment more than on Windows.
LIMIT=5

for message in close endsession; do
    case="$message with the error box up"
    start_app "$(work_folder none)"
    if wait_window "3D Zindelor" 60 >/dev/null; then
        "$WINE" "$BUILD/vastreme_send_message.exe" "$message" ||
            fail "$case: the message was not delivered"
        shown=0
        for i in $(seq $((LIMIT * 10))); do
            ((shown += $(count_windows '3D Vastreme')))
            kill -0 "$APP_PID" 2>/dev/null || break
            sleep 0.1
        done
        wait_exit 1
        expect_eq "$EXIT_STATUS" 0 "$case: exit status within $LIMIT s"
        expect_eq "$shown" 0 "$case: times the main window was seen"
        expect_eq "$(count_windows '3D Zindelor')" 0 "$case: error boxes left"
    else
        fail "$case: no error box titled '3D Zindelor'"
    fi
    [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null && wait_exit 2

    case="$message while animating"
    start_app "$(work_folder sample)"
    if wait_window "3D Vastreme" 60 >/dev/null; then
        sleep 1
        "$WINE" "$BUILD/vastreme_send_message.exe" "$message" ||
            fail "$case: the message was not delivered"
        wait_exit "$LIMIT"
        expect_eq "$EXIT_STATUS" 0 "$case: exit status within $LIMIT s"
    else
        fail "$case: no window titled '3D Vastreme'"
    fi
    [[ $EXIT_STATUS == running ]] && kill -9 "$APP_PID" 2>/dev/null && wait_exit 2
done
finish
