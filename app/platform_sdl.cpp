// Platform services over SDL2, with Xlib for the window manager's frame, the
// window's class, and a window over the screen's grabs, cursor and input,
// which SDL does not expose: the Linux implementation of platform.h. A window
// on a Wayland output (coverOutput, the whole-screen modes on a Wayland
// desktop) is app/wayland's instead: from initialize() on, this process uses
// one of the two, and what differs is handed over here.
#include "app/display_scale.h"
#include "app/end_signals.h"
#include "app/icon/window_icon.h"
#include "app/platform.h"
#include "app/wayland/output_surface.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct X11Window {
    Display* display;
    Window window;
};

std::optional<X11Window> x11Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return X11Window{info.info.x11.display, info.info.x11.window};
}

// Reads a CARDINAL[4] or WINDOW property; nullopt when it is absent.
std::optional<std::vector<long>> readLongs(Display* d, Window w, const char* name, Atom type) {
    const Atom atom = XInternAtom(d, name, True);
    if (atom == None) return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, atom, 0, 16, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        actualType != type || format != 32 || !data) {
        if (data) XFree(data);
        return std::nullopt;
    }
    std::vector<long> values(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
    return values;
}

bool windowManagerRunning(Display* d) {
    const auto check = readLongs(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return check && !check->empty();
}

std::optional<FrameExtents> readFrameExtents(const X11Window& x) {
    const auto v = readLongs(x.display, x.window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (!v || v->size() < 4) return std::nullopt;
    return FrameExtents{int((*v)[0]), int((*v)[1]), int((*v)[2]), int((*v)[3])};
}

// Asks the window manager what frame it will put round the (still unmapped)
// window, so the window can be sized and centred before it first appears.
// Without a window manager there is no frame.
FrameExtents requestFrameExtents(const X11Window& x) {
    if (!windowManagerRunning(x.display)) return {};
    if (auto known = readFrameExtents(x)) return *known;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = x.window;
    request.xclient.message_type = XInternAtom(x.display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(x.display, DefaultRootWindow(x.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(x.display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto extents = readFrameExtents(x)) return *extents;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

void setUtf8Property(const X11Window& x, const char* name, const std::string& value) {
    XChangeProperty(x.display, x.window, XInternAtom(x.display, name, False),
                    XInternAtom(x.display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.c_str()), int(value.size()));
}

// The application's name as the desktop sees it: class hint and icon
// (task-bar) name.
void applyClassName(SDL_Window* window, const std::string& name) {
    const auto x = x11Of(window);
    if (!x || name.empty()) return;
    std::string resName = name, resClass = name;
    XClassHint hint{resName.data(), resClass.data()};
    XSetClassHint(x->display, x->window, &hint);
    XSetIconName(x->display, x->window, name.c_str());
    setUtf8Property(*x, "_NET_WM_ICON_NAME", name);
    XFlush(x->display);
}

// The picture the desktop shows for the window (title bar, task bar,
// switcher): the launcher's icon, built in so it needs no installed file.
void applyIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(window_icon::kRgba), window_icon::kSize, window_icon::kSize, 32,
        window_icon::kSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;               // a window without an icon still works
    SDL_SetWindowIcon(window, icon); // SDL keeps its own copy
    SDL_FreeSurface(icon);
}

// Xlib's error handlers are process-wide C functions that reach nothing but
// globals: the foreign window they watch and whether it went away.
// Written by NativeWindow::createForeign (window thread) before any request
// on the window; read by the handler, which runs in whichever thread made the
// failing X call.
std::atomic<unsigned long> watchedWindow{0};
// Written by the handler, read by foreignWindowGone.
std::atomic<bool> watchedWindowGone{false};
// The handler before ours (SDL's safety net, then Xlib's default that prints
// and exits); written once in initialize(), before any window exists.
XErrorHandler previousErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error) {
    const unsigned long watched = watchedWindow.load(std::memory_order_acquire);
    if (watched && (error->resourceid == watched || watchedWindowGone.load())) {
        // The window we draw into was destroyed by its owner: every request
        // on it now fails, and the loop ends quietly on seeing the flag.
        watchedWindowGone.store(true, std::memory_order_release);
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

constexpr char kDisplayLost[] = "3D Vastreme lost its connection to the display.\n";

int onXIOError(Display*) {
    endWithoutDisplay();
}

// The root window of the X screen DISPLAY names, or 0 without a display.
unsigned long rootWindowOfDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const unsigned long root = RootWindow(display, DefaultScreen(display));
    XCloseDisplay(display);
    return root;
}

// The X screen's size in pixels: its root window spans every monitor.
std::optional<std::pair<int, int>> screenSize() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    const int screen = DefaultScreen(display);
    const std::pair size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
    XCloseDisplay(display);
    return size;
}

// True when X window `xid` exists; the check goes through the error handler,
// which marks the watched window gone on BadWindow.
bool windowExists(unsigned long xid) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xid, &attributes);
    XSync(display, False);
    XCloseDisplay(display);
    return !watchedWindowGone.load();
}

// The SDL window behind a NativeWindow, made if need be.
SDL_Window* sdl(NativeWindow& window) {
    return static_cast<SDL_Window*>(window.handle());
}

// Paint requests come as this event; SDL_QUIT and window events are SDL's.
constexpr Uint32 kRepaintEvent = SDL_USEREVENT;

// How long a window over the screen waits for another client to let go of
// the keyboard or the pointer: the key that started a locker is still held
// in the window manager's grab until it is released.
constexpr auto kGrabPatience = std::chrono::seconds(2);
constexpr char kInputHeld[] =
    "3D Vastreme could not take the keyboard and the pointer: another program holds them";

// The process draws on a Wayland output through app/wayland, not SDL.
// Written once by initialize(), before any window exists.
bool onWaylandOutput = false;

wayland::OutputSurface* outputOf(DeviceContext* dc) {
    return onWaylandOutput && dc ? static_cast<wayland::OutputSurface*>(dc->window->handle())
                                 : nullptr;
}

} // namespace

struct NativeWindow::System {
    SDL_Window* window = nullptr;
    std::unique_ptr<wayland::OutputSurface> output; // coverOutput() instead of a window
    // Native Wayland only: the connection, and libwayland's own test of it.
    // Set in create() before connectionWatch starts, then only read.
    void* waylandDisplay = nullptr;
    int (*waylandDisplayError)(void*) = nullptr;
    // Looks at the Wayland connection ten times a second and ends the process
    // when it is gone: a dead compositor can leave the window thread spinning
    // inside SDL's event wait (libdecor's dispatch), where no check of ours runs.
    std::jthread connectionWatch;

    // coverScreen(): the cursor the pointer's grab shows (none to see), and
    // where the pointer was when the window appeared, in the root window's
    // coordinates.
    Cursor blankCursor = None;
    int pointerX = 0, pointerY = 0;

    bool displayLost() const {
        return waylandDisplayError && waylandDisplayError(waylandDisplay) != 0;
    }

    // Takes the keyboard and the pointer for the window, waiting a little for
    // another client to let go of them; false when none does in time.
    bool holdInput() {
        const auto x = x11Of(window);
        if (!x) return false;
        if (blankCursor == None) {
            const char nothing = 0;
            const Pixmap empty = XCreateBitmapFromData(x->display, x->window, &nothing, 1, 1);
            XColor black{};
            blankCursor = XCreatePixmapCursor(x->display, empty, empty, &black, &black, 0, 0);
            XFreePixmap(x->display, empty);
        }
        const auto deadline = std::chrono::steady_clock::now() + kGrabPatience;
        for (;;) {
            // The keyboard is taken again while waiting for the pointer:
            // grabbing what this client holds already succeeds.
            if (XGrabKeyboard(x->display, x->window, False, GrabModeAsync, GrabModeAsync,
                              CurrentTime) == GrabSuccess &&
                XGrabPointer(x->display, x->window, False, ButtonPressMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, blankCursor,
                             CurrentTime) == GrabSuccess)
                return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Where the pointer is now: the slack is counted from here.
    void notePointer() {
        const auto x = x11Of(window);
        Window root = None, child = None;
        int windowX = 0, windowY = 0;
        unsigned int buttons = 0;
        if (x)
            XQueryPointer(x->display, DefaultRootWindow(x->display), &root, &child, &pointerX,
                          &pointerY, &windowX, &windowY, &buttons);
    }

    // The user's input that ends a window over the screen, read from X's own
    // events (SDL makes none for a key it has no code for): any key, any
    // button (the wheel's are buttons 4 to 7), or the pointer past the slack.
    bool endsCovering(const SDL_Event& event) const {
        if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
            event.syswm.msg->subsystem != SDL_SYSWM_X11)
            return false;
        const XEvent& x = event.syswm.msg->msg.x11.event;
        switch (x.type) {
        case KeyPress:
        case ButtonPress:
            return true;
        case MotionNotify:
            return pointerMovedOff(x.xmotion.x_root - pointerX, x.xmotion.y_root - pointerY);
        default:
            return false;
        }
    }
};

// --- NativeWindow ----------------------------------------------------------

NativeWindow::NativeWindow() : system_(std::make_unique<System>()) {}

NativeWindow::~NativeWindow() {
    system_->connectionWatch = {}; // stopped and joined before the window goes
    if (const auto x = x11Of(system_->window); x && system_->blankCursor != None)
        XFreeCursor(x->display, system_->blankCursor);
    if (system_->window) SDL_DestroyWindow(system_->window);
}

void* NativeWindow::handle() {
    if (!exists()) create();
    if (system_->output) return system_->output.get();
    return system_->window;
}

bool NativeWindow::exists() const {
    return system_->window != nullptr || system_->output != nullptr;
}

void NativeWindow::createForeign() {
    const unsigned long xid = foreignId_ ? foreignId_ : rootWindowOfDisplay();
    watchedWindow.store(xid, std::memory_order_release);
    if (!xid || !windowExists(xid)) {
        char name[32];
        std::snprintf(name, sizeof name, "0x%lx", xid);
        throw PlatformUnavailable(std::string("3D Vastreme found no X window ") + name +
                                  " to draw into on this display");
    }
    // The window keeps the visual its owner gave it; the context is made for
    // that visual (no profile asked for, see applyPixelFormat).
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    system_->window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(xid));
    if (!system_->window)
        throw PlatformUnavailable(
            std::string("3D Vastreme could not draw into the given window (") + SDL_GetError() +
            "); install Mesa's libgl1-mesa-dri");
    // SDL selects no events on a window it did not make: ask for resizes
    // (the picture follows them), exposures and its destruction ourselves.
    if (const auto x = x11Of(system_->window)) {
        XSelectInput(x->display, x->window, StructureNotifyMask | ExposureMask);
        XFlush(x->display);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

namespace {

// True when the window we draw into has been destroyed under us: `event` is
// the X server's notice of it, or an X error already named the window.
bool foreignWindowGone(const SDL_Event& event) {
    if (watchedWindowGone.load(std::memory_order_acquire)) return true;
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify || x.xdestroywindow.window != watchedWindow.load()) return false;
    watchedWindowGone.store(true, std::memory_order_release); // errors about it are expected now
    return true;
}

} // namespace

WindowEvent NativeWindow::waitEvent(std::optional<std::chrono::steady_clock::time_point> until) {
    // From the loop's first wait on, a signal ends the loop, not the process.
    end_signals::setPhase(end_signals::Phase::inLoop);
    if (system_->output) return system_->output->waitEvent(until);
    SDL_Event event{};
    bool got;
    if (!until) {
        got = SDL_WaitEvent(&event) == 1;
    } else {
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
        got = wait.count() <= 0 ? SDL_PollEvent(&event) == 1
                                : SDL_WaitEventTimeout(&event, int(wait.count())) == 1;
    }
    if (system_->displayLost()) endWithoutDisplay();
    // Its owner destroyed the window we draw into: our work is done.
    if (foreign_ && foreignWindowGone(event)) return WindowEvent::closed;
    if (!got) return WindowEvent::none;
    if (event.type == SDL_QUIT) return WindowEvent::closed;
    if (event.type == kRepaintEvent) return WindowEvent::repaint;
    if (covering_ && system_->endsCovering(event)) return WindowEvent::closed;
    if (event.type != SDL_WINDOWEVENT || event.window.windowID != SDL_GetWindowID(system_->window))
        return WindowEvent::none;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        return WindowEvent::closed;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return WindowEvent::resized;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        return WindowEvent::exposed;
    default:
        return WindowEvent::none;
    }
}

bool NativeWindow::minimized() const {
    return system_->window && (SDL_GetWindowFlags(system_->window) & SDL_WINDOW_MINIMIZED);
}

std::chrono::steady_clock::duration NativeWindow::refreshPeriod() const {
    if (system_->output) return system_->output->refreshPeriod();
    SDL_DisplayMode mode{};
    int hz = 0;
    if (system_->window && SDL_GetWindowDisplayMode(system_->window, &mode) == 0)
        hz = mode.refresh_rate;
    if (hz <= 0) hz = 60;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / hz));
}

void NativeWindow::create() {
    if (foreign_) return createForeign();
    if (output_) {
        if (!onWaylandOutput)
            throw PlatformUnavailable("3D Vastreme draws on a single output only on Wayland");
        system_->output = std::make_unique<wayland::OutputSurface>(*output_, role_, depthBits_);
        return;
    }
    // High-DPI: on Wayland the surface then has the output's real resolution
    // instead of being enlarged by the compositor; on X11 it changes nothing.
    Uint32 flags =
        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int left = SDL_WINDOWPOS_UNDEFINED, top = SDL_WINDOWPOS_UNDEFINED;
    int width = outerWidth_ > 0 ? outerWidth_ : 1, height = outerHeight_ > 0 ? outerHeight_ : 1;
    if (covering_) {
        // The root window's place and size: every monitor of the X screen.
        const auto screen = screenSize();
        if (!screen) throw PlatformUnavailable("3D Vastreme found no X screen to cover");
        std::tie(width, height) = *screen;
        left = top = 0;
        flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    }
    // Override-redirect: no window manager frames, places or restacks a
    // window over the screen, and none is needed for it to be on top.
    SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, covering_ ? "1" : "0");
    // The depth buffer asked for may not exist; take the closest below it.
    for (int depth : {depthBits_, 24, 16, 0}) {
        if (depth > depthBits_) continue;
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        system_->window = SDL_CreateWindow(caption_.c_str(), left, top, width, height, flags);
        if (system_->window) break;
    }
    if (!system_->window)
        throw PlatformUnavailable(
            std::string("3D Vastreme found no usable OpenGL on this display (") + SDL_GetError() +
            "); install Mesa's libgl1-mesa-dri");
    if (covering_) {
        // The user's input is read as X's own events (see endsCovering).
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        // SDL lets go of the keyboard and the pointer whenever it hears of
        // the pointer entering or leaving its window or of the focus moving
        // (it keeps only grabs it was asked for, and only while focused): it
        // hears of neither.
        if (const auto x = x11Of(system_->window)) {
            XWindowAttributes attributes{};
            XGetWindowAttributes(x->display, x->window, &attributes);
            XSelectInput(x->display, x->window,
                         attributes.your_event_mask &
                             ~(EnterWindowMask | LeaveWindowMask | FocusChangeMask));
        }
        SDL_ShowWindow(system_->window);
        if (!system_->holdInput()) throw PlatformUnavailable(kInputHeld);
        system_->notePointer();
        return;
    }
    applyClassName(system_->window, className_);
    applyIcon(system_->window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(system_->window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    // SDL loads the Wayland library itself at run time; ask the loaded copy,
    // which stays loaded as long as SDL's video runs.
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return;
    system_->waylandDisplayError =
        reinterpret_cast<int (*)(void*)>(dlsym(library, "wl_display_get_error"));
    dlclose(library); // SDL's own reference keeps it mapped
    if (!system_->waylandDisplayError) return;
    system_->waylandDisplay = info.info.wl.display;
    system_->connectionWatch = std::jthread([system = system_.get()](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            wake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
            if (!stop.stop_requested() && system->displayLost()) endWithoutDisplay();
        }
    });
}

void NativeWindow::setCaption(const std::string& caption) {
    caption_ = caption;
    if (system_->window) SDL_SetWindowTitle(system_->window, caption.c_str());
}

void NativeWindow::setClassName(const std::string& name) {
    className_ = name;
    if (system_->window) applyClassName(system_->window, name);
}

void NativeWindow::setOuterSize(int width, int height) {
    outerWidth_ = width;
    outerHeight_ = height;
    if (system_->window)
        SDL_SetWindowSize(system_->window, std::max(1, width - frame_.left - frame_.right),
                          std::max(1, height - frame_.top - frame_.bottom));
}

// In pixels of the drawing surface: on a scaled Wayland output the surface
// has more pixels than the window has units, and the viewport wants pixels.
int NativeWindow::outerWidth() const {
    if (system_->output) return system_->output->width();
    if (!system_->window) return outerWidth_;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(system_->window, &w, &h);
    return w + frame_.left + frame_.right;
}

int NativeWindow::outerHeight() const {
    if (system_->output) return system_->output->height();
    if (!system_->window) return outerHeight_;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(system_->window, &w, &h);
    return h + frame_.top + frame_.bottom;
}

void NativeWindow::applyPixelFormat(const PixelFormatDescriptor& format) {
    // Someone else's window keeps its visual; on a depth-32 visual a
    // compatibility profile would make every swap fail (BadMatch).
    if (foreign_) return;
    depthBits_ = format.depthBits;
    if (output_) return; // the surface's EGL config is chosen when it is made
    const int channel = format.colorBits >= 24 ? 8 : format.colorBits >= 15 ? 5 : 3;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, format.accumBits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, format.accumBits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, format.accumBits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);
    // Fixed-function GL: a compatibility context, never a core profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    if (system_->window) {
        // The new window first: one over the screen never uncovers it.
        const std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> old(system_->window,
                                                                     SDL_DestroyWindow);
        system_->window = nullptr;
        create();
    }
}

void NativeWindow::showCentred() {
    SDL_Window* window = sdl(*this);
    if (const auto x = x11Of(window)) frame_ = requestFrameExtents(*x);
    setOuterSize(outerWidth_, outerHeight_);
    SDL_Rect screen{0, 0, 0, 0}, work{0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &screen);
    if (SDL_GetDisplayUsableBounds(0, &work) != 0) work = screen;
    const auto [left, top] =
        centredPlace(outerWidth_, outerHeight_, {screen.x, screen.y, screen.w, screen.h},
                     {work.x, work.y, work.w, work.h});
    // Before mapping, SDL knows no frame and moves the X window itself; the
    // window manager reads that position as the frame's top-left corner.
    SDL_SetWindowPosition(window, left, top);
    if (const auto x = x11Of(window)) {
        XSizeHints* hints = XAllocSizeHints();
        long supplied = 0;
        XGetWMNormalHints(x->display, x->window, hints, &supplied);
        hints->flags |= USPosition;
        hints->x = left;
        hints->y = top;
        hints->flags |= PWinGravity;
        hints->win_gravity = NorthWestGravity;
        XSetWMNormalHints(x->display, x->window, hints);
        XFree(hints);
    }
    SDL_ShowWindow(window);
}

void NativeWindow::refreshFrameExtents() {
    if (const auto x = x11Of(system_->window))
        if (auto extents = readFrameExtents(*x)) frame_ = *extents;
}

void NativeWindow::invalidate() {
    if (paintPending_.exchange(true, std::memory_order_acq_rel)) return; // one is on its way
    if (output_) return wayland::wake();
    // SDL wakes its waiting thread with a message sent to the window, which
    // reaches the window's creator: for a foreign window that is the other
    // program, never us. The loop looks at the flag instead.
    if (!system_->window || foreign_) return;
    SDL_Event event{};
    event.type = kRepaintEvent;
    event.user.windowID = SDL_GetWindowID(system_->window);
    SDL_PushEvent(&event);
}

// --- Fonts and device contexts ---------------------------------------------

// SDL draws through the window itself: the device context is the window and
// its font.
DeviceContext* getDC(NativeWindow& window) {
    window.handle();
    return new DeviceContext{&window, nullptr};
}

void releaseDC(NativeWindow&, DeviceContext* dc) {
    delete dc;
}

void setPixelFormat(DeviceContext* dc, const PixelFormatDescriptor& format) {
    if (dc) dc->window->applyPixelFormat(format);
}

GlContext createContext(DeviceContext* dc) {
    if (auto* output = outputOf(dc)) return output->createContext();
    SDL_GLContext rc = dc ? SDL_GL_CreateContext(sdl(*dc->window)) : nullptr;
    if (!rc)
        throw PlatformUnavailable(std::string("3D Vastreme could not create an OpenGL context (") +
                                  SDL_GetError() + "); install Mesa's libgl1-mesa-dri");
    // Frames follow the display where the driver can wait for it.
    SDL_GL_SetSwapInterval(1);
    return rc;
}

void makeCurrent(DeviceContext* dc, GlContext rc) {
    if (onWaylandOutput) {
        if (auto* output = outputOf(dc))
            output->makeCurrent(rc);
        else
            wayland::releaseCurrent();
    } else if (dc)
        SDL_GL_MakeCurrent(sdl(*dc->window), rc);
    else if (SDL_Window* current = SDL_GL_GetCurrentWindow())
        SDL_GL_MakeCurrent(current, nullptr);
}

void deleteContext(GlContext rc) {
    if (onWaylandOutput)
        wayland::deleteContext(rc);
    else if (rc)
        SDL_GL_DeleteContext(rc);
}

void swapBuffers(DeviceContext* dc) {
    if (auto* output = outputOf(dc))
        output->swapBuffers();
    else if (dc)
        SDL_GL_SwapWindow(sdl(*dc->window));
}

// --- Application services ----------------------------------------------------

void endWithoutDisplay() {
    [[maybe_unused]] const auto written =
        write(STDERR_FILENO, kDisplayLost, sizeof kDisplayLost - 1);
    _exit(1);
}

namespace {

// Xft.dpi from the X server's resource database, where the desktop puts it.
std::optional<double> xftDpi() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<double> dpi;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                char* end = nullptr;
                const double parsed = std::strtod(value.addr, &end);
                if (end != value.addr) dpi = parsed;
            }
            XrmDestroyDatabase(db);
        }
    }
    XCloseDisplay(display);
    return dpi;
}

} // namespace

double desktopScale() {
    // A Wayland compositor scales the window itself, by the output's scale.
    if (onWaylandOutput) return 1;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") return 1;
    const char* gdkScale = std::getenv("GDK_SCALE");
    return platform::desktopScale(xftDpi(), gdkScale ? std::optional<std::string_view>(gdkScale)
                                                     : std::nullopt);
}

void initialize(DisplayUse use) {
    // Mesa's software rasteriser builds each frame's bins in fresh heap blocks
    // and frees them when the frame is done. By default glibc gives those
    // pages back to the kernel, and the next frame faults them in again,
    // zeroed: a sixth of a frame's time. Freed memory stays in the heap instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (use == DisplayUse::waylandOutput) {
        onWaylandOutput = true;
        end_signals::install(wayland::endLoop);
        try {
            wayland::connect();
        } catch (...) {
            end_signals::uninstall();
            throw;
        }
        return;
    }
    const bool foreignWindow = use == DisplayUse::foreignWindow;
    // The window's frame and class are X11 matters: prefer X11 (Xwayland on a
    // Wayland desktop), and never fall back to an off-screen driver, which
    // would run the animation where nobody can see it.
    // A window id is an X window, and so is one over the whole screen here
    // (a Wayland desktop's outputs are app/wayland's).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") && use == DisplayUse::ownWindow
                                          ? "x11,wayland"
                                          : "x11");
    // SDL's XRandR query fails for a context on a second X screen (:N.1);
    // the screensaver starts one process per screen.
    if (foreignWindow) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    // A desktop program: leave the compositor and the screen saver alone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // On Wayland the app_id names the launcher, so the dock and switcher show
    // its name and icon; SDL 2.26 reads it only from the environment.
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", VASTREME_APP_ID, 1);
    // SDL's own signal handlers only queue a quit event, which the error box
    // (whose loop reads no queue of ours) never sees; ours end the program
    // in every phase, SIGHUP included.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    end_signals::install([] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        end_signals::uninstall();
        throw PlatformUnavailable(
            std::string("3D Vastreme needs a graphical display and found none (") + SDL_GetError() +
            "); run it on a desktop or under Xvfb");
    }
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") {
        previousErrorHandler = XSetErrorHandler(onXError);
        XSetIOErrorHandler(onXIOError);
    }
}

void shutdown() {
    end_signals::stopWaking(); // it pushes events into SDL's queue
    if (onWaylandOutput) {
        wayland::disconnect();
        end_signals::uninstall();
        return;
    }
    // SDL_Quit puts Xlib's default error handler back before it closes the
    // connection, which then meets errors still pending about a window its
    // owner destroyed: printed, and exit status 1. The process is ending.
    if (watchedWindowGone.load()) return;
    SDL_Quit();
    end_signals::uninstall();
}

void showErrorBox(const std::string& title, const std::string& text) {
    // SDL shows the box from a process of its own, and waits for it.
    const auto phase = end_signals::setPhase(end_signals::Phase::boxShown);
    const int shown =
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
    end_signals::setPhase(phase);
    if (shown != 0)
        SDL_Log("%s: %s", title.c_str(), text.c_str()); // no box possible: say it on stderr
}

std::vector<std::string> commandLine(int argc, char** argv) {
    return {argv + 1, argv + argc};
}

std::filesystem::path programFile() {
    std::error_code unknown;
    return std::filesystem::read_symlink("/proc/self/exe", unknown);
}

} // namespace platform
