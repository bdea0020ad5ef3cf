// One connection to the X display, held from the first test to the last.
//
// The tests start and end SDL many times in one process, and SDL_Quit closes
// the process's last connection. An X server that is not told -noreset
// (xvfb-run's default, a bare Xvfb) resets itself whenever its last client
// leaves, and refuses the clients that come while it does: the next test's
// SDL_Init then fails at random with "x11 not available", more often on a
// busy machine. On a desktop the program is never the only client; here this
// connection stands in for the session's other clients, so the server never
// resets in the middle of a run.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

class DisplaySession : public ::testing::Environment {
public:
    void SetUp() override { display_ = XOpenDisplay(nullptr); } // none: the GL tests say so
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    Display* display_ = nullptr;
};

[[maybe_unused]] const ::testing::Environment* const kDisplaySession =
    ::testing::AddGlobalTestEnvironment(new DisplaySession);

} // namespace
