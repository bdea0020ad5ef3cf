// The platform services the main window relies on, written over SDL2 (and a
// little Xlib for what SDL does not expose): the native window and its frame,
// its device context and pixel format, GL contexts and buffer swaps, fonts
// selected for glyph building, thread-safe repaint requests and the standard
// error box.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "glyphs/typeface.h"

struct SDL_Window;
union SDL_Event;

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

    // The native window, created here if it does not exist yet.
    SDL_Window* handle();
    bool exists() const { return window_ != nullptr; }

    // Draw into the X window `xid`, or into the screen's root window when it
    // is 0, instead of making a window. Before the first handle().
    void drawInto(std::uint32_t xid);
    // True when the foreign window has been destroyed under us: `event` is
    // the X server's notice of it, or an X error already named the window.
    bool foreignWindowGone(const SDL_Event& event);
    // True when the connection to the display is gone for good (a Wayland
    // compositor that went away; a lost X server ends the process in Xlib's
    // handler, see initialize()).
    bool displayLost() const;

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
    std::uint32_t windowId() const;
    static std::uint32_t repaintEventType();

private:
    void create();

    void createForeign();

    SDL_Window* window_ = nullptr;
    bool foreign_ = false;
    std::uint32_t foreignId_ = 0; // 0: the root window, resolved on creation
    // Native Wayland only: the connection, and libwayland's own test of it.
    // Set in create() before connectionWatch_ starts, then only read.
    void* waylandDisplay_ = nullptr;
    int (*waylandDisplayError_)(void*) = nullptr;
    // Looks at the Wayland connection ten times a second and ends the process
    // when it is gone: a dead compositor can leave the window thread spinning
    // inside SDL's event wait (libdecor's dispatch), where no check of ours runs.
    std::jthread connectionWatch_;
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

// Starts the video subsystem; throws PlatformUnavailable without a display.
// `foreignWindow`: the program draws into another program's X window, on
// whichever X screen DISPLAY names. From here on a lost X server ends the
// process within a second, with one line on standard error.
void initialize(bool foreignWindow = false);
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

} // namespace platform
