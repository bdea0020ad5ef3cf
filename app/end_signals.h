// How SIGTERM, SIGINT and SIGHUP end the program on Linux, in every mode and
// at any moment, with status 0: what `kill`, Ctrl-C, a closed terminal and a
// session's logout send.
//
// While the message loop runs, a signal asks the loop to end, so the form's
// tear-down runs as when the window is closed. Outside the loop (start-up,
// the error box, the last of the tear-down), nothing runs that needs
// stopping, and the loop may be far away (a box waits for its own process),
// so the process ends at once. The error box runs in a process of its own (SDL forks one for it):
// that process ends with ours, and a signal sent to it alone ends the box.
#pragma once

#include <functional>

namespace platform::end_signals {

// What a signal does now.
enum class Phase {
    outsideLoop, // start-up and tear-down: ends the process at once
    boxShown,    // the same; a process forked now ends with ours
    inLoop,      // asks the loop to end: `wake` runs
};

// Takes the three signals, except those the program was started with
// ignored (nohup, or a background job of a non-interactive shell): the
// starter meant them to pass us by. `wake` runs on a thread of its own, once
// a signal, in the inLoop phase. Phase: outsideLoop.
void install(std::function<void()> wake);
// Returns the phase before.
Phase setPhase(Phase phase);
// Joins the thread, before what `wake` reaches goes; a signal from here on
// ends the process at once.
void stopWaking();
// Puts the signals' dispositions back as they were.
void uninstall();

} // namespace platform::end_signals
