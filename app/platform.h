// The platform services the main window relies on: the native window and
// its frame, its events, its device context and pixel format, GL contexts
// and buffer swaps, fonts selected for glyph building, thread-safe repaint
// requests and the standard error box. One interface, one implementation a
// system: platform_sdl.cpp over SDL2 (and a little Xlib for what SDL does not
// expose) on Linux, platform_win32.cpp over Win32, WGL and GDI on Windows;
// platform.cpp holds what both share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "glyphs/typeface.h"

namespace platform {

// Something the program cannot run without is missing: a display or a usable
// OpenGL. what() is one sentence for standard error, naming what is missing.
class PlatformUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the program asks of its drawing surface. Zero means "none asked for";
// the platform grants the closest format it has.
struct PixelFormatDescriptor {
    bool drawToWindow = false;
    bool supportOpenGL = false;
    bool doubleBuffer = false;
    bool rgba = false;
    int colorBits = 0;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int accumBits = 0;
};

// Sizes the window manager's frame adds around the client area, in pixels.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// What a surface on one output of a Wayland compositor is for.
enum class OutputRole {
    saver,     // over every window, taking the keyboard, until the user's input
    wallpaper, // behind every window, taking no input
};

// Whether a screensaver's pointer, seen at (dx, dy) pixels from where it was
// first seen, has moved for real: beyond a few pixels either way, so that a
// table's tremor does not end it. Every system's saver window ends by it.
constexpr bool pointerMovedOff(double dx, double dy) {
    constexpr double kSlack = 4;
    return dx > kSlack || dx < -kSlack || dy > kSlack || dy < -kSlack;
}

// What the message loop hears about its window.
enum class WindowEvent {
    none,    // the wait timed out, or the event was none of the window's business
    closed,  // closed by the user, or (a foreign window) destroyed by its owner
    resized, // the drawing surface changed size
    exposed, // shown again, uncovered or restored: it wants a paint
    repaint, // a paint request (invalidate()) arrived
};

// A top-level window. The native window is made on first use, hidden, and
// shown by showCentred(). All methods but invalidate() belong to the window
// thread.
//
// Or, after drawInto(), a window another program made (the screensaver's, or
// the screen's root window): its size, place, title and visual are its
// owner's, so the window-owning steps (setCaption, setClassName,
// setOuterSize, showCentred, refreshFrameExtents) are never called for it
// and applyPixelFormat leaves it alone; what draws is the same.
class NativeWindow {
public:
    NativeWindow();
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // The native window, created here if it does not exist yet: an
    // SDL_Window* with SDL, an HWND on Windows.
    void* handle();
    bool exists() const;

    // Draw into the X window `xid`, or into the screen's root window when it
    // is 0, instead of making a window. Before the first handle().
    // On Windows `xid` is another program's window (a screensaver's preview
    // in the settings dialog): a child window of ours fills its client area,
    // follows its size, takes no input, and is closed when it goes away.
    void drawInto(std::uint32_t xid);

    // Linux: a borderless window over the whole X screen, every monitor,
    // and over every other window (override-redirect, so with or without a
    // window manager), holding the keyboard and the pointer (so that a
    // locker such as xss-lock can start it), without a cursor, closed by the
    // user's first key, button, scroll or move of the pointer beyond a few
    // pixels. Made shown. Before the first handle(). Another client holding
    // the keyboard or the pointer is waited for a moment; the window is made
    // only once it lets go (PlatformUnavailable otherwise).
    //
    // Windows: a borderless topmost window over every monitor, without
    // a cursor, closed by the user's first key, mouse button or move of the
    // mouse beyond a few pixels (what a Windows screensaver must do itself).
    // Made shown. Before the first handle().
    void coverScreen();

    // Wayland only: draw on the compositor's output `output` (the global's
    // name, which every client of the compositor sees alike), filling it at
    // its own size and scale: a layer surface over every window that takes
    // the keyboard (saver) or behind every window taking no input
    // (wallpaper); where the compositor has no layer shell, a saver is a
    // full-screen window on the output. A saver is closed by the user's first
    // key, button, scroll, touch or move of the pointer beyond a few pixels;
    // either is closed when its output goes. Made shown. Before the first
    // handle(), after initialize(DisplayUse::waylandOutput).
    void coverOutput(std::uint32_t output, OutputRole role);

    // Waits for the window's next event until `until` at the latest, or
    // until one comes when there is no `until`. A display whose connection is
    // gone for good (a Wayland compositor that went away; a lost X server
    // ends the process in Xlib's handler, see initialize()) ends the process
    // here, as endWithoutDisplay() does.
    WindowEvent waitEvent(std::optional<std::chrono::steady_clock::time_point> until);
    // Minimised: nothing drawn is seen.
    bool minimized() const;
    // How often the display shows a new picture; 60 Hz when it does not say.
    std::chrono::steady_clock::duration refreshPeriod() const;

    void setCaption(const std::string& caption);
    void setClassName(const std::string& name);
    // Outer size: the client area plus the window manager's frame.
    void setOuterSize(int width, int height);
    int outerWidth() const;
    int outerHeight() const;

    // Applies a pixel format. A native window's visual is fixed when it is
    // made, so a window that exists is made again (it is still hidden).
    void applyPixelFormat(const PixelFormatDescriptor& format);

    // Shrinks the client area by the frame so the outer size is the one set,
    // centres the frame on the screen and maps the window.
    void showCentred();

    // Asks for one paint. Safe from any thread; requests that pile up before
    // the window thread takes them give one paint.
    void invalidate();
    // Window thread: true if a paint was asked for since the last call.
    bool takePaintRequest();
    // True while a paint is asked for and not yet taken. A foreign window
    // gets no event for a request (see invalidate()); its loop asks this.
    bool paintRequested() const { return paintPending_.load(std::memory_order_acquire); }

    // Re-reads the frame extents after the window manager changed them.
    void refreshFrameExtents();

private:
    // What the system keeps of the window (platform_sdl.cpp,
    // platform_win32.cpp).
    struct System;

    void create();
    void createForeign();

    std::unique_ptr<System> system_;
    bool foreign_ = false;
    bool covering_ = false;               // coverScreen()
    std::optional<std::uint32_t> output_; // coverOutput(): the output's global name
    OutputRole role_ = OutputRole::saver;
    std::uint32_t foreignId_ = 0; // 0: the root window, resolved on creation
    std::string caption_;
    std::string className_;
    int outerWidth_ = 0;
    int outerHeight_ = 0;
    FrameExtents frame_;
    int depthBits_ = 24;
    // Set by invalidate() on any thread, cleared by the window thread when it
    // takes the request; the event is pushed only on the false -> true edge.
    std::atomic<bool> paintPending_{false};
};

// A font object: the request and the typeface it resolved to.
struct Font {
    glyphs::FontRequest request;
    glyphs::Typeface typeface;
};

// Resolves a font request; throws glyphs::TypefaceMissing when nothing fits.
std::unique_ptr<Font> createFont(const glyphs::FontRequest& request);

// The window's drawing surface and what is selected into it.
struct DeviceContext {
    NativeWindow* window = nullptr;
    const Font* font = nullptr;
    // The system's own drawing context, where it has one: the window's HDC
    // on Windows, taken once instead of at every swap.
    void* native = nullptr;
};

DeviceContext* getDC(NativeWindow& window);
void releaseDC(NativeWindow& window, DeviceContext* dc);
void setPixelFormat(DeviceContext* dc, const PixelFormatDescriptor& format);
// Selects a font into the device context and returns the one selected before.
const Font* selectFont(DeviceContext* dc, const Font* font);

using GlContext = void*;
// Throws PlatformUnavailable when no OpenGL context can be made.
GlContext createContext(DeviceContext* dc);
// Binds the context to the device context on this thread; (nullptr, nullptr)
// unbinds whatever is current.
void makeCurrent(DeviceContext* dc, GlContext rc);
void deleteContext(GlContext rc);
void swapBuffers(DeviceContext* dc);

// What the program draws on, which decides how the display is reached.
enum class DisplayUse {
    ownWindow,     // a window of its own, on the desktop's display
    foreignWindow, // another program's X window, on whichever X screen DISPLAY names
    wholeScreen,   // a window over the whole screen (coverScreen)
    waylandOutput, // a surface on one output of the Wayland compositor (coverOutput)
};

// Starts the video subsystem; throws PlatformUnavailable without a display.
// From here on a lost display ends the process within a second, with one
// line on standard error.
void initialize(DisplayUse use = DisplayUse::ownWindow);
// True on a Wayland desktop (WAYLAND_DISPLAY is set), where the
// whole-screen modes draw on the compositor's outputs (onEveryOutput);
// false on Windows.
bool waylandSession();

// What a process of onEveryOutput calls, its display open, to learn its
// output (the global's name): it waits until there is one to show. None: the
// program is ending, and so is the process, quietly.
using AwaitOutput = std::function<std::optional<std::uint32_t>()>;

// Runs `showOn` for each output of the Wayland compositor, each in a
// process of its own, starting one for each output added and ending the one
// of an output that goes, as the X screensaver runs one process a screen.
// One more process is always started ahead and waits, its display open, so
// that an output plugged in is covered without waiting for that.
// Returns the program's exit status: 0 once one of them ended on the user's
// input or on a signal (the others are ended with it); 1 when the compositor
// went away or a process failed; 2 for a wallpaper where the compositor has
// no layer shell. Each message is one line on standard error.
int onEveryOutput(OutputRole role, const std::function<int(const AwaitOutput&)>& showOn);

// How much larger than its 96-dpi layout a new window is made: the X
// desktop's scale (Xft.dpi, GDK_SCALE); 1 on Wayland, whose compositor
// scales windows itself. After initialize().
double desktopScale();
void shutdown();

// The display's connection is gone: nothing can be drawn or released through
// it, so the process ends at once, without its tear-down, with one line on
// standard error and status 1. (Xlib's own handler would print several lines
// and run the exit handlers while the clock thread still ticks.)
[[noreturn]] void endWithoutDisplay();

// The standard error box: error icon, OK button, blocking until closed.
void showErrorBox(const std::string& title, const std::string& text);

// The command line after the program's name, as UTF-8 (Windows hands a C
// program its arguments in the ANSI code page, which cannot hold every name).
std::vector<std::string> commandLine(int argc, char** argv);
// The running program's own file, links resolved; empty when unknown.
std::filesystem::path programFile();

} // namespace platform
