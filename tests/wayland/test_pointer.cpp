// vastreme_test_pointer: a pointer for a Wayland compositor that has no input
// device (sway's headless backend), made through wlroots' virtual pointer. It
// reads commands from standard input, one a line, and prints "ok" once the
// pointer exists and again after each command has reached the compositor, so
// a test can drive it as a co-process and wait for each step. It lives as long
// as its input does: one device throughout, as a real mouse is; a device made
// anew for every move would make the compositor enter the surfaces again
// instead of sending motion.
#include <linux/input-event-codes.h>
#include <time.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

constexpr const char* usage =
    "usage: vastreme_test_pointer < COMMANDS\n"
    "Makes a virtual pointer on the compositor named by WAYLAND_DISPLAY and reads\n"
    "commands from standard input, one a line; prints \"ok\" once the pointer\n"
    "exists and after each command, when the compositor has taken it:\n"
    "  move DX DY      move by DX, DY in the layout's coordinates\n"
    "  to X Y W H      move to X, Y in an extent of W x H (the layout's box)\n"
    "  click           press and release the left button\n"
    "  scroll          one step of the wheel, downwards\n"
    "  quit            remove the pointer and end (as the end of input does)\n";

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    // The first seat: a headless sway has exactly one.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// Event times in milliseconds on the monotonic clock, as input drivers give.
std::uint32_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// Waits until the compositor has handled everything sent; false when it is gone.
bool settle(wl_display* display) {
    if (wl_display_roundtrip(display) >= 0) return true;
    std::fprintf(stderr, "vastreme_test_pointer: the compositor went away (%s)\n",
                 std::strerror(wl_display_get_error(display)));
    return false;
}

void acknowledge() {
    std::fputs("ok\n", stdout);
    std::fflush(stdout);
}

// Sends one command's events; false when the line is not a command.
bool perform(zwlr_virtual_pointer_v1* pointer, const std::string& line, bool& quit) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    // Nothing is sent for a line with a stray word: it is not what it looks like.
    const auto ends = [&words] {
        std::string extra;
        return !(words >> extra);
    };
    if (command == "move") {
        double dx = 0, dy = 0;
        if (!(words >> dx >> dy) || !ends()) return false;
        zwlr_virtual_pointer_v1_motion(pointer, now(), wl_fixed_from_double(dx),
                                       wl_fixed_from_double(dy));
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "to") {
        std::uint32_t x = 0, y = 0, width = 0, height = 0;
        if (!(words >> x >> y >> width >> height) || !ends() || width == 0 || height == 0)
            return false;
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "click" && ends()) {
        // Each state change is a frame of its own, as a mouse reports them.
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "scroll" && ends()) {
        // A wheel's step: 15 units of motion, one discrete click.
        zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(pointer, now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                              wl_fixed_from_int(15), 1);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "quit" && ends()) {
        quit = true;
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "vastreme_test_pointer: unknown argument '%s' (see --help)\n",
                     argv[1]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr, "vastreme_test_pointer: cannot connect to the Wayland display '%s'\n",
                     name ? name : "wayland-0");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    if (!settle(display)) return 1;
    if (!globals.manager) {
        std::fprintf(stderr, "vastreme_test_pointer: the compositor does not offer "
                             "zwlr_virtual_pointer_manager_v1 (wlroots' virtual pointer)\n");
        wl_display_disconnect(display);
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    if (!settle(display)) return 1;
    acknowledge();

    int status = 0;
    bool quit = false;
    std::string line;
    while (!quit && std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!perform(pointer, line, quit)) {
            std::fprintf(stderr, "vastreme_test_pointer: not a command: '%s' (see --help)\n",
                         line.c_str());
            status = 2;
            break;
        }
        if (!settle(display)) return 1;
        acknowledge();
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat) wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
