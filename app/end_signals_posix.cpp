// SIGTERM, SIGINT and SIGHUP ending the program (app/end_signals.h): a
// handler that does only what is safe in a handler (_exit, write), a pipe to
// a thread that may do the rest, and a fork hook that ties the error box's
// process to ours.
#include "app/end_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

namespace platform::end_signals {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// Written by the window thread, read by the handler (on any thread) and by
// the fork hook.
std::atomic<Phase> currentPhase{Phase::outsideLoop};
static_assert(std::atomic<Phase>::is_always_lock_free, "read in a signal handler");
// The process whose box's process must end with it: fork copies the phase.
std::atomic<pid_t> owner{0};

// The handler writes a byte per signal; the thread reads them. 1 wakes the
// loop, 0 ends the thread. Made once and never closed: a handler still
// running on another thread may write to it after uninstall().
int wakePipe[2] = {-1, -1};

std::thread watcher;
std::array<struct sigaction, kSignals.size()> previous{};
std::array<bool, kSignals.size()> taken{};

extern "C" void onEndSignal(int) {
    if (currentPhase.load(std::memory_order_acquire) != Phase::inLoop) _exit(0);
    const int saved = errno; // the interrupted code may be about to read it
    const char wake = 1;
    [[maybe_unused]] const auto written = write(wakePipe[1], &wake, 1);
    errno = saved;
}

// In the child of a fork while the error box is up, which is the box's own
// process (or, on Wayland, the dialog program it runs): it ends with us.
extern "C" void onForkChild() {
    if (currentPhase.load(std::memory_order_acquire) != Phase::boxShown) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);        // kept across exec
    if (getppid() != owner.load()) _exit(0); // we ended before the line above
}

} // namespace

void install(std::function<void()> wake) {
    static const bool hooked = pthread_atfork(nullptr, nullptr, onForkChild) == 0;
    (void)hooked;
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
    if (wakePipe[1] >= 0) // a full pipe already wakes the thread: never block a handler
        fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    owner = getpid();
    currentPhase = Phase::outsideLoop;
    if (wakePipe[0] >= 0)
        watcher = std::thread([wake = std::move(wake)] {
            for (;;) {
                char byte = 0;
                const auto n = read(wakePipe[0], &byte, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n != 1 || byte == 0) return;
                wake();
            }
        });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the code a signal interrupts goes on
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        taken[i] = false;
        if (sigaction(kSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
            continue;
        taken[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

Phase setPhase(Phase phase) {
    return currentPhase.exchange(phase, std::memory_order_acq_rel);
}

void stopWaking() {
    currentPhase = Phase::outsideLoop;
    if (watcher.joinable()) {
        const char stop = 0;
        // Blocking here is fine: the thread empties the pipe.
        fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) & ~O_NONBLOCK);
        [[maybe_unused]] const auto written = write(wakePipe[1], &stop, 1);
        fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
        watcher.join();
    }
}

void uninstall() {
    stopWaking();
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (std::exchange(taken[i], false)) sigaction(kSignals[i], &previous[i], nullptr);
}

} // namespace platform::end_signals
