// vastreme_test_window: a bare X window owned by a process of its own, as
// the screensaver's settings dialog owns its preview pane. It opens a
// WIDTH x HEIGHT window, black (white when asked: one that shows in a
// screenshot), prints its id (0x...) and waits; killing the process destroys
// the window, as closing the dialog does.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    const bool white = argc == 4 && std::string_view(argv[3]) == "white";
    if (argc != 3 && !white) {
        std::fprintf(stderr, "usage: vastreme_test_window WIDTH HEIGHT [white]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "vastreme_test_window: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const unsigned long colour = white ? WhitePixel(display, screen) : BlackPixel(display, screen);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                              unsigned(std::atoi(argv[1])),
                                              unsigned(std::atoi(argv[2])), 0, colour, colour);
    XStoreName(display, window, "preview");
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
