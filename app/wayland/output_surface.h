// One output of a Wayland compositor as the program's window: a layer
// surface filling it (over every window for a screensaver, behind every
// window for a wallpaper), or where the compositor has no layer shell a
// full-screen window on it; its input, and its OpenGL through EGL. What
// platform.h's window, context and swap do when the program draws on an
// output (NativeWindow::coverOutput); platform_sdl.cpp hands them over.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/platform.h"

namespace platform::wayland {

// The process's connection to the compositor WAYLAND_DISPLAY names, and
// what it offers. Throws PlatformUnavailable when there is none. A
// connection that breaks later ends the process, as endWithoutDisplay() does.
void connect();
void disconnect();

// Wakes the loop of whichever surface waits, from any thread: a paint is
// asked for.
void wake();
// Asks the loop to end (a signal came): waitEvent returns `closed`. From
// any thread.
void endLoop();

// True once the surface's output has gone from the compositor: the loop
// ended for that reason, not the user's.
bool outputGone();

class OutputSurface {
public:
    // The output is the wl_output global's name. Shown at once; its size is
    // the compositor's first configure.
    OutputSurface(std::uint32_t output, OutputRole role, int depthBits);
    ~OutputSurface();
    OutputSurface(const OutputSurface&) = delete;
    OutputSurface& operator=(const OutputSurface&) = delete;

    WindowEvent waitEvent(std::optional<std::chrono::steady_clock::time_point> until);
    // The drawing surface in pixels: the output's size times its scale.
    int width() const;
    int height() const;
    std::chrono::steady_clock::duration refreshPeriod() const;

    // An EGL context for desktop OpenGL (compatibility profile, so the
    // fixed-function pipeline and display lists are there).
    GlContext createContext();
    void makeCurrent(GlContext context);
    void swapBuffers();

    // What the surface keeps, which the compositor's event handlers reach.
    struct State;

private:
    std::unique_ptr<State> state_;
};

// Unbinds whatever context is current on this thread; deletes one.
void releaseCurrent();
void deleteContext(GlContext context);

} // namespace platform::wayland
