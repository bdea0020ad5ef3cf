// The whole-screen modes on a Wayland desktop: one process for each of the
// compositor's outputs, as the X screensaver runs one process a screen. This
// process only watches: which outputs there are (the registry's wl_output
// globals, bound by nobody here), its children, and the signals that end it.
// Each child is the whole program on one output (NativeWindow::coverOutput),
// with its own connection, context and clock, so an output's size, scale and
// frame rate are its own and one output's trouble ends nothing else.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "app/platform.h"
#include "app/wayland/output_surface.h"

namespace platform {

namespace {

// A child's status when its output went away: its end is not the user's.
// Only this process ever reads it.
constexpr int kOutputGoneStatus = 3;
// How long the children have to end on SIGTERM before they are killed.
constexpr auto kChildrenGrace = std::chrono::seconds(2);

constexpr std::array kEndSignals{SIGTERM, SIGINT, SIGHUP};

// The process started ahead, its display open, waiting to be told its output.
struct Standby {
    pid_t pid = 0;
    int names = -1; // where its output's name is written
};

struct Outputs {
    // Every output the compositor has, by its global's name, and the process
    // showing it (0 until it is started).
    std::map<std::uint32_t, pid_t> children;
    Standby standby;
    bool layerShell = false;
    bool xdgShell = false;
};

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
    auto& outputs = *static_cast<Outputs*>(data);
    const std::string_view kind(interface);
    if (kind == wl_output_interface.name) outputs.children.try_emplace(name, 0);
    if (kind == "zwlr_layer_shell_v1") outputs.layerShell = true;
    if (kind == "xdg_wm_base") outputs.xdgShell = true;
}

void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& outputs = *static_cast<Outputs*>(data);
    const auto found = outputs.children.find(name);
    if (found == outputs.children.end()) return;
    // Its process sees the output go and ends by itself; this makes sure.
    if (found->second > 0) kill(found->second, SIGTERM);
    outputs.children.erase(found);
}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

// Ends every child still running: SIGTERM, then SIGKILL after the grace.
void endChildren(Outputs& outputs) {
    if (outputs.standby.pid > 0) {
        close(outputs.standby.names);                     // nothing to wait for: it ends quietly
        outputs.children.emplace(0, outputs.standby.pid); // 0 names no output
        outputs.standby = {};
    }
    for (const auto& [name, pid] : outputs.children)
        if (pid > 0) kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kChildrenGrace;
    for (const auto& [name, pid] : outputs.children) {
        if (pid <= 0) continue;
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// What the watching loop decided: keep watching, or end with a status.
using Outcome = std::optional<int>;

// A child has ended: what that means for the rest.
Outcome childEnded(Outputs& outputs, pid_t pid, int status) {
    if (pid == outputs.standby.pid) {
        close(outputs.standby.names);
        outputs.standby = {}; // another is started
        // Ended by a signal sent to it alone, or it could not open the
        // display (it said why): no output would fare better.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::nullopt : Outcome(1);
    }
    for (auto it = outputs.children.begin(); it != outputs.children.end(); ++it) {
        if (it->second != pid) continue;
        outputs.children.erase(it);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kOutputGoneStatus) return std::nullopt;
        // The user's input, or a signal sent to that process: the saver is over.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
        return 1; // it said why on standard error
    }
    return std::nullopt; // an output removed before: its end was asked for
}

} // namespace

bool waylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

int onEveryOutput(OutputRole role, const std::function<int(const AwaitOutput&)>& showOn) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr,
                     "3D Vastreme found no Wayland compositor at WAYLAND_DISPLAY=%s (%s).\n",
                     std::getenv("WAYLAND_DISPLAY"), std::strerror(errno));
        return 1;
    }
    Outputs outputs;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &outputs);
    const auto close = [&] {
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
    };
    if (wl_display_roundtrip(display) < 0) {
        close();
        endWithoutDisplay();
    }
    if (role == OutputRole::wallpaper && !outputs.layerShell) {
        close();
        std::fputs("vastreme: --wallpaper needs a Wayland compositor with the layer shell "
                   "(zwlr_layer_shell_v1), and this one has none\n",
                   stderr);
        return 2;
    }
    if (!outputs.layerShell && !outputs.xdgShell) {
        close();
        std::fputs("3D Vastreme found neither the layer shell nor xdg-shell on this Wayland "
                   "compositor.\n",
                   stderr);
        return 1;
    }

    // The signals come through a descriptor, read in the loop below; the
    // children get back the mask and dispositions this process started with.
    sigset_t watched, before;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    for (int signal : kEndSignals) {
        struct sigaction current {};
        // Ignored at start (nohup, a shell's background job): stays ignored.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&watched, signal);
    }
    // A standby that died before it read its output's name must not end
    // this process with SIGPIPE: the write fails, and its end is read below.
    sigset_t blocked = watched;
    sigaddset(&blocked, SIGPIPE);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    const int signals = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    const pid_t supervisor = getpid();

    std::optional<int> childStatus; // set in a child: its own end
    // Starts the standby process; true in that process, once it has run.
    const auto startStandby = [&] {
        int names[2];
        if (pipe2(names, O_CLOEXEC) != 0) return false;
        const pid_t pid = fork();
        if (pid < 0) {
            ::close(names[0]);
            ::close(names[1]);
            return false;
        }
        if (pid > 0) {
            ::close(names[0]);
            outputs.standby = {pid, names[1]};
            return false;
        }
        // The child: none of the watching is its business.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != supervisor) std::_Exit(0); // we ended before the line above
        ::close(signals);
        ::close(names[1]);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        close();
        outputs.children.clear();
        const int readEnd = names[0];
        const AwaitOutput awaitOutput = [readEnd]() -> std::optional<std::uint32_t> {
            std::uint32_t name = 0;
            ssize_t n;
            do
                n = read(readEnd, &name, sizeof name);
            while (n < 0 && errno == EINTR);
            ::close(readEnd);
            if (n != sizeof name) return std::nullopt; // the program ends
            return name;
        };
        const int status = showOn(awaitOutput);
        childStatus = wayland::outputGone() ? kOutputGoneStatus : status;
        return true;
    };
    // Hands each output without a process to the standby, and starts the
    // next standby; true in a child, once it has run.
    const auto startChildren = [&] {
        for (auto& [name, pid] : outputs.children) {
            if (pid != 0) continue;
            if (outputs.standby.pid == 0 && startStandby()) return true;
            if (outputs.standby.pid == 0) break; // tried again at the next change
            const std::uint32_t output = name;
            [[maybe_unused]] const auto written =
                write(outputs.standby.names, &output, sizeof output);
            ::close(outputs.standby.names);
            pid = outputs.standby.pid;
            outputs.standby = {};
        }
        return outputs.standby.pid == 0 && startStandby();
    };

    Outcome outcome;
    if (startChildren()) return *childStatus;
    while (!outcome) {
        // libwayland's reading protocol: nothing queued, then poll, then read.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        std::array<pollfd, 2> fds{pollfd{wl_display_get_fd(display), POLLIN, 0},
                                  pollfd{signals, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(display);
            outcome = 1;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
                // The compositor is gone, and with it every child's surface.
                endChildren(outputs);
                close();
                endWithoutDisplay();
            }
        } else {
            wl_display_cancel_read(display);
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(signals, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo != SIGCHLD) {
                    outcome = 0; // asked to end, as the program ends on these
                    break;
                }
                int status = 0;
                for (pid_t pid; !outcome && (pid = waitpid(-1, &status, WNOHANG)) > 0;)
                    outcome = childEnded(outputs, pid, status);
            }
        }
        if (!outcome && startChildren()) return *childStatus; // outputs added meanwhile
    }
    endChildren(outputs);
    ::close(signals);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close();
    return *outcome;
}

} // namespace platform
