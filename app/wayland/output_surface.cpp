// One Wayland output as the program's window (app/wayland/output_surface.h):
// the connection and its globals, the surface on the layer shell or, without
// one, a full-screen xdg-shell window, the seat's input, and EGL.
//
// A process shows one output (app/wayland/every_output.cpp starts one for
// each), so the connection is the process's: one set of globals, below.
#include "app/wayland/output_surface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "xdg-shell-client-protocol.h"
// The layer shell's C header names an argument `namespace`.
#define namespace surface_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace platform::wayland {

namespace {

// What the compositor tells of one output.
struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    int modeWidth = 0, modeHeight = 0; // its current mode, pixels; 0: not said
    int refreshMilliHz = 0;            // of its current mode; 0: not said
};

// The process's connection and what it offers. Made by connect(), on the
// window thread, which alone uses it; wakeFd and endAsked are also touched
// by other threads, as noted.
struct Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    xdg_wm_base* xdgShell = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    std::vector<Output> outputs;
    EGLDisplay egl = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    // Written by wake() on any thread; read (emptied) by the window thread.
    int wakeFd = -1;
    // The surface showing, whose events the globals' listeners feed.
    OutputSurface::State* surface = nullptr;
};

Connection connection;
// Set by endLoop() (the signal thread), read by the window thread.
std::atomic<bool> endAsked{false};
// Set by the window thread when its output goes; read after the loop.
std::atomic<bool> gone{false};

[[noreturn]] void lost() {
    endWithoutDisplay();
}

Output* outputNamed(std::uint32_t name) {
    for (Output& o : connection.outputs)
        if (o.name == name) return &o;
    return nullptr;
}

} // namespace

struct OutputSurface::State {
    std::uint32_t outputName = 0;
    OutputRole role = OutputRole::saver;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_egl_window* eglWindow = nullptr;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    // In the output's units, as configured; the buffer is scale times this.
    int width = 0, height = 0, scale = 1;
    bool configured = false;
    std::deque<WindowEvent> events;
    // Where the pointer was first seen on the surface, when it has been.
    bool pointerSeen = false;
    double pointerX = 0, pointerY = 0;

    int pixelWidth() const { return width * scale; }
    int pixelHeight() const { return height * scale; }

    void end() {
        if (events.empty() || events.back() != WindowEvent::closed)
            events.push_back(WindowEvent::closed);
    }
    // The user did something: a saver ends, a wallpaper takes no notice.
    void input() {
        if (role == OutputRole::saver) end();
    }
    void outputRemoved() {
        gone = true;
        end();
    }
    // A new size or scale: the buffer follows, the form is told.
    void resize(int w, int h, int s) {
        if (w <= 0 || h <= 0) return;
        if (w == width && h == height && s == scale) return;
        width = w;
        height = h;
        scale = s;
        wl_surface_set_buffer_scale(surface, scale);
        // Nothing below needs drawing: the compositor may skip it.
        wl_region* all = wl_compositor_create_region(connection.compositor);
        wl_region_add(all, 0, 0, width, height);
        wl_surface_set_opaque_region(surface, all);
        wl_region_destroy(all);
        if (eglWindow) wl_egl_window_resize(eglWindow, pixelWidth(), pixelHeight(), 0, 0);
        events.push_back(WindowEvent::resized);
    }
    void pointerAt(double x, double y) {
        if (!pointerSeen) {
            pointerSeen = true;
            pointerX = x;
            pointerY = y;
        } else if (pointerMovedOff(x - pointerX, y - pointerY)) {
            input();
        }
    }
};

namespace {

OutputSurface::State* showing() {
    return connection.surface;
}

// --- Outputs ------------------------------------------------------------------

void onOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t) {}

void onOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                  std::int32_t height, std::int32_t refresh) {
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    if (Output* o =
            outputNamed(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)))) {
        o->modeWidth = width;
        o->modeHeight = height;
        o->refreshMilliHz = refresh;
    }
}

void onOutputDone(void* data, wl_output*) {
    const auto name = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
    OutputSurface::State* s = showing();
    const Output* o = outputNamed(name);
    if (s && o && s->outputName == name && s->configured) s->resize(s->width, s->height, o->scale);
}

void onOutputScale(void* data, wl_output*, std::int32_t factor) {
    if (Output* o = outputNamed(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))))
        o->scale = factor > 0 ? factor : 1;
}

// Bound at version 3: the name and description of version 4 never come.
void onOutputName(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener{onOutputGeometry, onOutputMode, onOutputDone,
                                         onOutputScale,    onOutputName, onOutputName};

// --- Input ----------------------------------------------------------------------

void onKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    close(fd); // any key ends a saver: which one it is does not matter
}
void onKeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
    // The keys held as the surface takes the keyboard were pressed before it.
}
void onKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        if (auto* s = showing()) s->input();
}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener{onKeymap, onKeyboardEnter, onKeyboardLeave,
                                             onKey,    onModifiers,     onRepeatInfo};

void onPointerEnter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x,
                    wl_fixed_t y) {
    auto* s = showing();
    if (!s) return;
    if (s->role == OutputRole::saver) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    s->pointerAt(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void onPointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void onPointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    if (auto* s = showing()) s->pointerAt(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void onButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        if (auto* s = showing()) s->input();
}
void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {
    if (auto* s = showing()) s->input();
}
void onPointerFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, std::uint32_t) {}
void onAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void onAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {} // version 8: never

const wl_pointer_listener kPointerListener{
    onPointerEnter, onPointerLeave, onPointerMotion, onButton,       onAxis,
    onPointerFrame, onAxisSource,   onAxisStop,      onAxisDiscrete, onAxisValue120};

void onTouchDown(void*, wl_touch*, std::uint32_t, std::uint32_t, wl_surface*, std::int32_t,
                 wl_fixed_t, wl_fixed_t) {
    if (auto* s = showing()) s->input();
}
void onTouchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {}
void onTouchMotion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void onTouchFrame(void*, wl_touch*) {}
void onTouchCancel(void*, wl_touch*) {}
void onTouchShape(void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void onTouchOrientation(void*, wl_touch*, std::int32_t, wl_fixed_t) {}

const wl_touch_listener kTouchListener{onTouchDown,   onTouchUp,    onTouchMotion,     onTouchFrame,
                                       onTouchCancel, onTouchShape, onTouchOrientation};

// The seat's devices come and go (a virtual pointer's with its client).
void onCapabilities(void*, wl_seat* seat, std::uint32_t caps) {
    const auto follow = [&](auto*& device, bool present, auto get, auto listener, auto release) {
        if (present && !device) {
            device = get(seat);
            if (device) listener(device);
        } else if (!present && device) {
            release(device);
            device = nullptr;
        }
    };
    // Version 3 tells the compositor that a device is let go.
    const bool release = wl_seat_get_version(seat) >= WL_KEYBOARD_RELEASE_SINCE_VERSION;
    follow(
        connection.keyboard, caps & WL_SEAT_CAPABILITY_KEYBOARD, wl_seat_get_keyboard,
        [](wl_keyboard* k) { wl_keyboard_add_listener(k, &kKeyboardListener, nullptr); },
        release ? wl_keyboard_release : wl_keyboard_destroy);
    follow(
        connection.pointer, caps & WL_SEAT_CAPABILITY_POINTER, wl_seat_get_pointer,
        [](wl_pointer* p) { wl_pointer_add_listener(p, &kPointerListener, nullptr); },
        release ? wl_pointer_release : wl_pointer_destroy);
    follow(
        connection.touch, caps & WL_SEAT_CAPABILITY_TOUCH, wl_seat_get_touch,
        [](wl_touch* t) { wl_touch_add_listener(t, &kTouchListener, nullptr); },
        release ? wl_touch_release : wl_touch_destroy);
}
void onSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener{onCapabilities, onSeatName};

// --- Shells -----------------------------------------------------------------------

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kXdgShellListener{onPing};

void onLayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                      std::uint32_t width, std::uint32_t height) {
    auto* s = static_cast<OutputSurface::State*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const Output* o = outputNamed(s->outputName);
    s->resize(int(width), int(height), o ? o->scale : 1);
    s->configured = true;
}
void onLayerClosed(void* data, zwlr_layer_surface_v1*) {
    // The compositor takes the surface away when its output goes.
    static_cast<OutputSurface::State*>(data)->outputRemoved();
}
const zwlr_layer_surface_v1_listener kLayerListener{onLayerConfigure, onLayerClosed};

void onXdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* s = static_cast<OutputSurface::State*>(data);
    xdg_surface_ack_configure(surface, serial);
    s->configured = true;
}
const xdg_surface_listener kXdgSurfaceListener{onXdgSurfaceConfigure};

void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
    auto* s = static_cast<OutputSurface::State*>(data);
    const Output* o = outputNamed(s->outputName);
    // Full screen: the compositor gives the output's size; zero leaves it to
    // us, and the output's mode says it.
    const int scale = o ? o->scale : 1;
    if (width <= 0 && o) width = o->modeWidth / scale;
    if (height <= 0 && o) height = o->modeHeight / scale;
    s->resize(width, height, scale);
}
void onToplevelClose(void* data, xdg_toplevel*) {
    static_cast<OutputSurface::State*>(data)->end();
}
void onConfigureBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onWmCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener{onToplevelConfigure, onToplevelClose,
                                              onConfigureBounds, onWmCapabilities};

// --- The registry -------------------------------------------------------------------

template <class T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

void onGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    const std::string_view kind(interface);
    if (kind == wl_compositor_interface.name) {
        connection.compositor =
            bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    } else if (kind == zwlr_layer_shell_v1_interface.name && version >= 1) {
        // Version 3 and later have the destructor request; 4 the on-demand keyboard.
        connection.layerShell =
            bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 4);
    } else if (kind == xdg_wm_base_interface.name) {
        connection.xdgShell = bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 4);
        xdg_wm_base_add_listener(connection.xdgShell, &kXdgShellListener, nullptr);
    } else if (kind == wl_seat_interface.name && !connection.seat) {
        connection.seat = bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
        wl_seat_add_listener(connection.seat, &kSeatListener, nullptr);
    } else if (kind == wl_output_interface.name) {
        Output o;
        o.name = name;
        // Version 2 says the output's scale.
        o.output = bind<wl_output>(registry, name, wl_output_interface, version, 3);
        connection.outputs.push_back(o);
        wl_output_add_listener(o.output, &kOutputListener,
                               reinterpret_cast<void*>(static_cast<std::uintptr_t>(name)));
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t name) {
    for (auto it = connection.outputs.begin(); it != connection.outputs.end(); ++it) {
        if (it->name != name) continue;
        if (auto* s = showing(); s && s->outputName == name) s->outputRemoved();
        if (wl_output_get_version(it->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(it->output);
        else
            wl_output_destroy(it->output);
        connection.outputs.erase(it);
        return;
    }
}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

// Reads and handles what the compositor sent, waiting up to `timeoutMs`
// (-1: no limit) for it or for a wake-up. True when woken.
bool pump(int timeoutMs) {
    wl_display* d = connection.display;
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0) lost();
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        lost();
    }
    std::array<pollfd, 2> fds{pollfd{wl_display_get_fd(d), POLLIN, 0},
                              pollfd{connection.wakeFd, POLLIN, 0}};
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(d) < 0) lost();
    } else {
        wl_display_cancel_read(d);
    }
    if (wl_display_dispatch_pending(d) < 0) lost();
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = read(connection.wakeFd, &count, sizeof count);
        return true;
    }
    return false;
}

// The EGL config for a surface: opaque (a buffer with alpha would let the
// windows below show through where the frame's alpha is 0), with a depth
// buffer of at least `depthBits`, else the deepest there is.
EGLConfig chooseConfig(int depthBits) {
    for (int depth : {depthBits, 24, 16, 0}) {
        if (depth > depthBits) continue;
        const EGLint wanted[] = {EGL_SURFACE_TYPE,
                                 EGL_WINDOW_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 depth,
                                 EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(connection.egl, wanted, nullptr, 0, &count) || count == 0) continue;
        std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
        eglChooseConfig(connection.egl, wanted, configs.data(), count, &count);
        for (EGLConfig c : configs) {
            EGLint alpha = 0;
            eglGetConfigAttrib(connection.egl, c, EGL_ALPHA_SIZE, &alpha);
            if (alpha == 0) return c;
        }
        return configs.front();
    }
    return nullptr;
}

std::string eglError() {
    char text[32];
    std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(eglGetError()));
    return text;
}

} // namespace

// --- The connection ---------------------------------------------------------------------

void connect() {
    gone = false;
    endAsked = false;
    connection.display = wl_display_connect(nullptr);
    if (!connection.display)
        throw PlatformUnavailable("3D Vastreme found no Wayland compositor to draw on (" +
                                  std::string(std::strerror(errno)) + ")");
    connection.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    connection.registry = wl_display_get_registry(connection.display);
    wl_registry_add_listener(connection.registry, &kRegistryListener, nullptr);
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(connection.display) < 0 ||
        wl_display_roundtrip(connection.display) < 0)
        lost();
    if (!connection.compositor || (!connection.layerShell && !connection.xdgShell)) {
        disconnect();
        throw PlatformUnavailable(
            "3D Vastreme found neither the layer shell nor xdg-shell on this Wayland compositor");
    }
    connection.egl = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, connection.display, nullptr);
    if (connection.egl == EGL_NO_DISPLAY || !eglInitialize(connection.egl, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        const std::string why = eglError();
        disconnect();
        throw PlatformUnavailable("3D Vastreme found no usable OpenGL through EGL (" + why +
                                  "); install Mesa's libegl-mesa0 and libgl1-mesa-dri");
    }
}

void disconnect() {
    if (connection.egl != EGL_NO_DISPLAY) {
        eglMakeCurrent(connection.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(connection.egl);
        eglReleaseThread();
    }
    for (Output& o : connection.outputs)
        wl_output_destroy(o.output);
    if (connection.keyboard) wl_keyboard_destroy(connection.keyboard);
    if (connection.pointer) wl_pointer_destroy(connection.pointer);
    if (connection.touch) wl_touch_destroy(connection.touch);
    if (connection.seat) wl_seat_destroy(connection.seat);
    if (connection.xdgShell) xdg_wm_base_destroy(connection.xdgShell);
    if (connection.layerShell) zwlr_layer_shell_v1_destroy(connection.layerShell);
    if (connection.compositor) wl_compositor_destroy(connection.compositor);
    if (connection.registry) wl_registry_destroy(connection.registry);
    if (connection.display) wl_display_disconnect(connection.display);
    if (connection.wakeFd >= 0) close(connection.wakeFd);
    connection = Connection{};
}

void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(connection.wakeFd, &one, sizeof one);
}

void endLoop() {
    endAsked.store(true, std::memory_order_release);
    wake();
}

bool outputGone() {
    return gone.load();
}

// --- The surface ---------------------------------------------------------------------

OutputSurface::OutputSurface(std::uint32_t output, OutputRole role, int depthBits)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.outputName = output;
    s.role = role;
    // A process started ahead has not listened while it waited for its
    // output: what came meanwhile (that output's global, then what it says
    // of itself) is read first.
    for (int i = 0; i < 2; ++i)
        if (wl_display_roundtrip(connection.display) < 0) lost();
    const Output* o = outputNamed(output);
    if (!o) {
        gone = true;
        throw PlatformUnavailable("3D Vastreme found no output " + std::to_string(output) +
                                  " on this Wayland compositor");
    }
    if (role == OutputRole::wallpaper && !connection.layerShell)
        throw PlatformUnavailable("3D Vastreme draws a wallpaper only through the layer shell");
    connection.config = chooseConfig(depthBits);
    if (!connection.config)
        throw PlatformUnavailable("3D Vastreme found no OpenGL surface format through EGL (" +
                                  eglError() + "); install Mesa's libgl1-mesa-dri");
    s.surface = wl_compositor_create_surface(connection.compositor);
    s.scale = o->scale;
    wl_surface_set_buffer_scale(s.surface, s.scale);
    if (connection.layerShell) {
        const bool saver = role == OutputRole::saver;
        s.layer = zwlr_layer_shell_v1_get_layer_surface(
            connection.layerShell, s.surface, o->output,
            saver ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
            saver ? "vastreme-saver" : "vastreme-wallpaper");
        zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
        // Anchored to every edge with no size: the output's whole area. An
        // exclusive zone of -1 ignores the space panels keep for themselves.
        zwlr_layer_surface_v1_set_size(s.layer, 0, 0);
        zwlr_layer_surface_v1_set_anchor(
            s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            s.layer, saver ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                           : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        if (!saver) {
            // Clicks on the desktop are not ours.
            wl_region* none = wl_compositor_create_region(connection.compositor);
            wl_surface_set_input_region(s.surface, none);
            wl_region_destroy(none);
        }
    } else {
        s.xdgSurface = xdg_wm_base_get_xdg_surface(connection.xdgShell, s.surface);
        xdg_surface_add_listener(s.xdgSurface, &kXdgSurfaceListener, &s);
        s.toplevel = xdg_surface_get_toplevel(s.xdgSurface);
        xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
        xdg_toplevel_set_title(s.toplevel, "3D Vastreme");
        xdg_toplevel_set_app_id(s.toplevel, VASTREME_APP_ID);
        xdg_toplevel_set_fullscreen(s.toplevel, o->output);
    }
    connection.surface = &s;
    wl_surface_commit(s.surface); // no buffer yet: asks for the first configure
    const auto closed = [&] { return !s.events.empty() && s.events.back() == WindowEvent::closed; };
    while (!s.configured && !closed())
        if (wl_display_roundtrip(connection.display) < 0) lost();
    if (s.width <= 0 || s.height <= 0) s.resize(1, 1, s.scale); // closed before it was shown
    // The first size is the one the form starts with; an end stays.
    s.events.clear();
    if (!s.configured) s.events.push_back(WindowEvent::closed);
    s.eglWindow = wl_egl_window_create(s.surface, s.pixelWidth(), s.pixelHeight());
    s.eglSurface = eglCreateWindowSurface(
        connection.egl, connection.config,
        static_cast<EGLNativeWindowType>(reinterpret_cast<std::uintptr_t>(s.eglWindow)), nullptr);
    if (s.eglSurface == EGL_NO_SURFACE)
        throw PlatformUnavailable("3D Vastreme could not draw on the output (" + eglError() + ")");
}

OutputSurface::~OutputSurface() {
    State& s = *state_;
    if (connection.surface == &s) connection.surface = nullptr;
    if (s.eglSurface != EGL_NO_SURFACE) {
        eglMakeCurrent(connection.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(connection.egl, s.eglSurface);
    }
    if (s.eglWindow) wl_egl_window_destroy(s.eglWindow);
    if (s.toplevel) xdg_toplevel_destroy(s.toplevel);
    if (s.xdgSurface) xdg_surface_destroy(s.xdgSurface);
    if (s.layer) zwlr_layer_surface_v1_destroy(s.layer);
    if (s.surface) wl_surface_destroy(s.surface);
    if (connection.display) wl_display_flush(connection.display);
}

WindowEvent OutputSurface::waitEvent(std::optional<std::chrono::steady_clock::time_point> until) {
    State& s = *state_;
    for (;;) {
        if (endAsked.load(std::memory_order_acquire)) return WindowEvent::closed;
        if (!s.events.empty()) {
            const WindowEvent event = s.events.front();
            s.events.pop_front();
            return event;
        }
        int timeout = -1;
        if (until) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                *until - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
        }
        if (pump(timeout)) {
            if (endAsked.load(std::memory_order_acquire)) return WindowEvent::closed;
            if (s.events.empty()) return WindowEvent::repaint;
        } else if (s.events.empty() && timeout >= 0 && std::chrono::steady_clock::now() >= *until) {
            return WindowEvent::none;
        }
    }
}

int OutputSurface::width() const {
    return state_->pixelWidth();
}

int OutputSurface::height() const {
    return state_->pixelHeight();
}

std::chrono::steady_clock::duration OutputSurface::refreshPeriod() const {
    const Output* o = outputNamed(state_->outputName);
    const int milliHz = o && o->refreshMilliHz > 0 ? o->refreshMilliHz : 60000;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1000.0 / milliHz));
}

GlContext OutputSurface::createContext() {
    // No version asked: Mesa gives the compatibility profile.
    EGLContext context =
        eglCreateContext(connection.egl, connection.config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT)
        throw PlatformUnavailable("3D Vastreme could not create an OpenGL context (" + eglError() +
                                  "); install Mesa's libgl1-mesa-dri");
    return context;
}

void OutputSurface::makeCurrent(GlContext context) {
    eglMakeCurrent(connection.egl, state_->eglSurface, state_->eglSurface,
                   static_cast<EGLContext>(context));
    // The loop paces the frames. A swap that waited for the compositor's
    // frame callback would hang the loop, input and all, while the output
    // is off and sends none.
    eglSwapInterval(connection.egl, 0);
}

void OutputSurface::swapBuffers() {
    eglSwapBuffers(connection.egl, state_->eglSurface);
}

void releaseCurrent() {
    if (connection.egl != EGL_NO_DISPLAY)
        eglMakeCurrent(connection.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void deleteContext(GlContext context) {
    if (context && connection.egl != EGL_NO_DISPLAY)
        eglDestroyContext(connection.egl, static_cast<EGLContext>(context));
}

} // namespace platform::wayland
