// vastreme_test_input: what another X client sees of the keyboard, the
// pointer and the cursor, for the tests of a window over the screen.
//   grabs          tries to grab the keyboard and the pointer, lets go of
//                  what it got and prints "keyboard RESULT pointer RESULT"
//                  (success, AlreadyGrabbed, GrabFrozen, ...)
//   hold SECONDS   holds both grabs for SECONDS, as a menu or a key still
//                  down in the window manager's grab does; prints "held"
//   cursor         prints how many pixels of the cursor on the screen are
//                  not transparent (0: no cursor to see)
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

const char* grabResult(int result) {
    switch (result) {
    case GrabSuccess:
        return "success";
    case AlreadyGrabbed:
        return "AlreadyGrabbed";
    case GrabInvalidTime:
        return "GrabInvalidTime";
    case GrabNotViewable:
        return "GrabNotViewable";
    case GrabFrozen:
        return "GrabFrozen";
    default:
        return "unknown";
    }
}

int grabKeyboard(Display* display) {
    return XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                         CurrentTime);
}

int grabPointer(Display* display) {
    return XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                        GrabModeAsync, None, None, CurrentTime);
}

int usage() {
    std::fprintf(stderr, "usage: vastreme_test_input grabs | hold SECONDS | cursor\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "vastreme_test_input: no X display\n");
        return 1;
    }
    if (std::strcmp(argv[1], "grabs") == 0 && argc == 2) {
        const int keyboard = grabKeyboard(display);
        const int pointer = grabPointer(display);
        XUngrabKeyboard(display, CurrentTime);
        XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        std::printf("keyboard %s pointer %s\n", grabResult(keyboard), grabResult(pointer));
        return 0;
    }
    if (std::strcmp(argv[1], "hold") == 0 && argc == 3) {
        const int keyboard = grabKeyboard(display);
        const int pointer = grabPointer(display);
        if (keyboard != GrabSuccess || pointer != GrabSuccess) {
            std::printf("keyboard %s pointer %s\n", grabResult(keyboard), grabResult(pointer));
            return 1;
        }
        std::printf("held\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::strtod(argv[2], nullptr)));
        return 0; // the grabs go with the connection
    }
    if (std::strcmp(argv[1], "cursor") == 0 && argc == 2) {
        int event = 0, error = 0;
        if (!XFixesQueryExtension(display, &event, &error)) {
            std::fprintf(stderr, "vastreme_test_input: the X server has no XFIXES\n");
            return 1;
        }
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image) return 1;
        int seen = 0;
        for (int i = 0; i < image->width * image->height; ++i)
            if ((image->pixels[i] >> 24) & 0xff) ++seen; // ARGB: alpha in the top byte
        XFree(image);
        std::printf("%d\n", seen);
        return 0;
    }
    return usage();
}
