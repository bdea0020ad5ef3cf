// Platform services over Win32, WGL and GDI: the Windows implementation of
// platform.h. The window is an ordinary top-level window of its own class
// with a device context of its own (CS_OWNDC, as WGL wants), its pixel
// format is chosen with ChoosePixelFormat, and paint requests from the clock
// thread arrive as posted messages.
#include "app/platform.h"

#include <windows.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "app/display_scale.h"
#include "unicode/wide_text_win32.h"

namespace platform {

namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr UINT kRepaintMessage = WM_APP; // posted by invalidate(), from any thread
constexpr char kDisplayLost[] = "3D Vastreme lost its connection to the display.\n";

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

std::string lastError() {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? unicode::utf8Text(text) : "unknown error";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

// What the window procedure heard, for waitEvent to hand on in order.
using Events = std::deque<WindowEvent>;

// How often a preview looks at its host window: its size to follow, and
// whether it is still there.
constexpr UINT kHostCheckMilliseconds = 200;
constexpr UINT_PTR kHostCheckTimer = 1;

// True while the error box is up. The box runs its own message loop, which
// dispatches our window's messages too; window thread only.
bool errorBoxUp = false;

// An end asked of our window while the box is up ends the box too: its loop
// ends on WM_QUIT and posts it again, so the message loop sees it next.
void endErrorBox() {
    if (errorBoxUp) PostQuitMessage(0);
}

// What the window procedure keeps of its window.
struct WindowState {
    Events events;
    HWND host = nullptr;    // a preview's: the window ours is a child of
    bool covering = false;  // a screensaver's window over every monitor
    POINT cursorAtStart{};  // covering: where the mouse was when it appeared
    bool destroyed = false; // gone, by our hand or with a preview's host
};

// The window procedure of both kinds of window: our own, and a
// screensaver's (covering the screen, or a preview inside a host).
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    // The window's state, handed over at creation.
    auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        state = static_cast<WindowState*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    if (!state) return DefWindowProcW(window, message, w, l);
    Events& events = state->events;
    if (state->covering) {
        switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_MOUSEWHEEL:
            events.push_back(WindowEvent::closed);
            return 0;
        case WM_MOUSEMOVE: {
            // Screen positions: the window spans every monitor, and one left
            // of the primary monitor has negative coordinates.
            POINT now{};
            GetCursorPos(&now);
            if (pointerMovedOff(now.x - state->cursorAtStart.x, now.y - state->cursorAtStart.y))
                events.push_back(WindowEvent::closed);
            return 0;
        }
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_SYSCOMMAND:
            // Windows would start the screensaver again over itself.
            if ((w & 0xFFF0) == SC_SCREENSAVE || (w & 0xFFF0) == SC_MONITORPOWER) return 0;
            break;
        }
    }
    switch (message) {
    case WM_CLOSE: // the loop ends and the form's tear-down destroys the window
        events.push_back(WindowEvent::closed);
        endErrorBox();
        return 0;
    case WM_ENDSESSION: // the session ends: Windows may end the process once this returns
        if (w) {
            events.push_back(WindowEvent::closed);
            endErrorBox();
        }
        return 0;
    case WM_DESTROY:
        state->destroyed = true;
        // A preview's host took its children with it: nothing is left to draw in.
        if (state->host) events.push_back(WindowEvent::closed);
        return 0;
    case WM_TIMER:
        if (w == kHostCheckTimer && state->host) {
            RECT host{}, ours{};
            if (!IsWindow(state->host) || !GetClientRect(state->host, &host)) {
                events.push_back(WindowEvent::closed);
            } else if (GetClientRect(window, &ours) &&
                       (host.right != ours.right || host.bottom != ours.bottom)) {
                // Another process's window tells its children nothing of a
                // new size: follow it by looking.
                MoveWindow(window, 0, 0, host.right, host.bottom, FALSE);
            }
            return 0;
        }
        break;
    case WM_SIZE:
        if (w != SIZE_MINIMIZED) events.push_back(WindowEvent::resized);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint); // validates: the next paint is ours, by GL
        EndPaint(window, &paint);
        events.push_back(WindowEvent::exposed);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // GL paints every pixel; erasing first would flicker
    case WM_DPICHANGED: {
        if (state->host || state->covering) return 0; // their size is not ours to keep
        // Moved to a monitor of another density: the size Windows proposes
        // keeps the window's physical size.
        const RECT* proposed = reinterpret_cast<const RECT*>(l);
        SetWindowPos(window, nullptr, proposed->left, proposed->top,
                     proposed->right - proposed->left, proposed->bottom - proposed->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case kRepaintMessage:
        events.push_back(WindowEvent::repaint);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

struct NativeWindow::System {
    HWND window = nullptr;
    HDC dc = nullptr; // the window's own (CS_OWNDC): valid as long as the window
    bool pixelFormatSet = false;
    WindowState state;
};

// --- NativeWindow ----------------------------------------------------------

NativeWindow::NativeWindow() : system_(std::make_unique<System>()) {}

NativeWindow::~NativeWindow() {
    if (system_->window && !system_->state.destroyed) DestroyWindow(system_->window);
}

void* NativeWindow::handle() {
    if (!system_->window) create();
    return system_->window;
}

bool NativeWindow::exists() const {
    return system_->window != nullptr;
}

// A screensaver's preview: a child of the host window, filling its client
// area. Disabled: the preview takes no input, the host's dialog does.
void NativeWindow::createForeign() {
    // Handles are 32 bits wide, sign-extended on 64-bit Windows.
    HWND host =
        reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(foreignId_)));
    RECT area{};
    if (!IsWindow(host) || !GetClientRect(host, &area))
        throw PlatformUnavailable("3D Vastreme has no window " + std::to_string(foreignId_) +
                                  " to draw its preview in");
    system_->state.host = host;
    system_->state.destroyed = false;
    system_->window =
        CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS,
                        0, 0, area.right, area.bottom, host, nullptr, instance(), &system_->state);
    if (!system_->window)
        throw PlatformUnavailable("3D Vastreme could not make its preview (" + lastError() + ")");
    SetTimer(system_->window, kHostCheckTimer, kHostCheckMilliseconds, nullptr);
    system_->dc = GetDC(system_->window);
    system_->pixelFormatSet = false;
}

void NativeWindow::create() {
    if (output_) throw PlatformUnavailable("3D Vastreme draws on a single output only on Wayland");
    if (foreign_) return createForeign();
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD extendedStyle = 0;
    int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
    int width = outerWidth_ > 0 ? outerWidth_ : CW_USEDEFAULT;
    int height = outerHeight_ > 0 ? outerHeight_ : CW_USEDEFAULT;
    if (covering_) {
        // Every monitor: the virtual screen's rectangle.
        style = WS_POPUP | WS_VISIBLE;
        extendedStyle = WS_EX_TOPMOST;
        left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        system_->state.covering = true;
        GetCursorPos(&system_->state.cursorAtStart);
    }
    system_->state.destroyed = false;
    system_->window =
        CreateWindowExW(extendedStyle, kWindowClass, unicode::wideText(caption_).c_str(), style,
                        left, top, width, height, nullptr, nullptr, instance(), &system_->state);
    if (!system_->window)
        throw PlatformUnavailable("3D Vastreme could not make its window (" + lastError() + ")");
    if (covering_) {
        SetForegroundWindow(system_->window); // the keys come to us
        ShowCursor(FALSE);
    }
    system_->dc = GetDC(system_->window);
    system_->pixelFormatSet = false;
}

WindowEvent NativeWindow::waitEvent(std::optional<std::chrono::steady_clock::time_point> until) {
    for (;;) {
        // Every message waiting, not just up to the first event: a repaint
        // request is posted again during each paint, and Windows hands posted
        // messages out before input, so stopping at it would leave a slow
        // frame's input (and, under Wine, the X events that make it) unread.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return WindowEvent::closed;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!system_->state.events.empty()) {
            const WindowEvent event = system_->state.events.front();
            system_->state.events.pop_front();
            return event;
        }
        DWORD timeout = INFINITE;
        if (until) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                *until - std::chrono::steady_clock::now());
            if (wait.count() <= 0) return WindowEvent::none;
            timeout = static_cast<DWORD>(wait.count());
        }
        if (MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
            WAIT_TIMEOUT)
            return WindowEvent::none;
    }
}

bool NativeWindow::minimized() const {
    return system_->window && IsIconic(system_->window);
}

std::chrono::steady_clock::duration NativeWindow::refreshPeriod() const {
    int hz = system_->dc ? GetDeviceCaps(system_->dc, VREFRESH) : 0;
    if (hz <= 1) hz = 60; // 0 and 1 mean the hardware's default
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / hz));
}

void NativeWindow::setCaption(const std::string& caption) {
    caption_ = caption;
    if (system_->window) SetWindowTextW(system_->window, unicode::wideText(caption).c_str());
}

void NativeWindow::setClassName(const std::string& name) {
    className_ = name; // the window class is the program's; the title names it to the task bar
}

// Windows sizes a window by its outer rectangle, frame included: the
// picture's layout needs nothing more.
void NativeWindow::setOuterSize(int width, int height) {
    outerWidth_ = width;
    outerHeight_ = height;
    if (system_->window)
        SetWindowPos(system_->window, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int NativeWindow::outerWidth() const {
    RECT r;
    if (!system_->window || !GetWindowRect(system_->window, &r)) return outerWidth_;
    return r.right - r.left;
}

int NativeWindow::outerHeight() const {
    RECT r;
    if (!system_->window || !GetWindowRect(system_->window, &r)) return outerHeight_;
    return r.bottom - r.top;
}

void NativeWindow::applyPixelFormat(const PixelFormatDescriptor& format) {
    // A preview's window is our own child: it takes a format as ours does.
    // A window takes a pixel format once: one that has one is made again.
    if (system_->pixelFormatSet) {
        ReleaseDC(system_->window, system_->dc);
        DestroyWindow(system_->window);
        system_->state.events.clear(); // the old window's, a preview's "closed" among them
        system_->window = nullptr;
        create();
    }
    handle();
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = (format.drawToWindow ? PFD_DRAW_TO_WINDOW : 0) |
                  (format.supportOpenGL ? PFD_SUPPORT_OPENGL : 0) |
                  (format.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
    pfd.iPixelType = format.rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    pfd.cColorBits = static_cast<BYTE>(format.colorBits);
    pfd.cAlphaBits = static_cast<BYTE>(format.alphaBits);
    pfd.cDepthBits = static_cast<BYTE>(format.depthBits);
    pfd.cStencilBits = static_cast<BYTE>(format.stencilBits);
    pfd.cAccumBits = static_cast<BYTE>(format.accumBits);
    pfd.iLayerType = PFD_MAIN_PLANE;
    // The closest format the driver has: a 32-bit depth buffer asked for may
    // come as 24 bits.
    const int chosen = ChoosePixelFormat(system_->dc, &pfd);
    if (chosen == 0 || !SetPixelFormat(system_->dc, chosen, &pfd))
        throw PlatformUnavailable("3D Vastreme found no OpenGL pixel format for its window (" +
                                  lastError() + "); update the graphics driver");
    system_->pixelFormatSet = true;
    depthBits_ = format.depthBits;
}

void NativeWindow::showCentred() {
    HWND window = static_cast<HWND>(handle());
    setOuterSize(outerWidth_, outerHeight_);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const ScreenRect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const auto [left, top] =
        centredPlace(outerWidth_, outerHeight_, screen,
                     {work.left, work.top, work.right - work.left, work.bottom - work.top});
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
}

void NativeWindow::refreshFrameExtents() {
    // Windows' window sizes include the frame already.
}

void NativeWindow::invalidate() {
    if (paintPending_.exchange(true, std::memory_order_acq_rel)) return; // one is on its way
    if (system_->window) PostMessageW(system_->window, kRepaintMessage, 0, 0);
}

// --- GL contexts ---------------------------------------------------------------

namespace {

HDC dcOf(DeviceContext* dc) {
    return static_cast<HDC>(dc->native);
}

} // namespace

// The window's own device context: with CS_OWNDC it lives as long as the
// window and is never released, so it is taken once, and again only when a
// new pixel format made the window anew.
DeviceContext* getDC(NativeWindow& window) {
    HWND hwnd = static_cast<HWND>(window.handle());
    return new DeviceContext{&window, nullptr, GetDC(hwnd)};
}

void releaseDC(NativeWindow&, DeviceContext* dc) {
    delete dc;
}

void setPixelFormat(DeviceContext* dc, const PixelFormatDescriptor& format) {
    if (!dc) return;
    dc->window->applyPixelFormat(format);
    dc->native = GetDC(static_cast<HWND>(dc->window->handle()));
}

GlContext createContext(DeviceContext* dc) {
    HGLRC rc = dc ? wglCreateContext(dcOf(dc)) : nullptr;
    if (!rc)
        throw PlatformUnavailable("3D Vastreme could not create an OpenGL context (" + lastError() +
                                  "); update the graphics driver");
    return rc;
}

void makeCurrent(DeviceContext* dc, GlContext rc) {
    if (dc) {
        wglMakeCurrent(dcOf(dc), static_cast<HGLRC>(rc));
        // Frames follow the display where the driver can wait for it.
        using SwapInterval = BOOL(WINAPI*)(int);
        if (auto swapInterval = reinterpret_cast<SwapInterval>(
                reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT"))))
            swapInterval(1);
    } else {
        wglMakeCurrent(nullptr, nullptr);
    }
}

void deleteContext(GlContext rc) {
    if (rc) wglDeleteContext(static_cast<HGLRC>(rc));
}

void swapBuffers(DeviceContext* dc) {
    if (dc) SwapBuffers(dcOf(dc));
}

// --- Application services ----------------------------------------------------

void endWithoutDisplay() {
    std::fputs(kDisplayLost, stderr);
    ExitProcess(1);
}

double desktopScale() {
    // The program is aware of each monitor's density (its manifest says so),
    // so Windows scales nothing itself: the layout's 96 dpi are scaled here.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return platform::desktopScale(static_cast<double>(dpi), std::nullopt);
}

void initialize(DisplayUse) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW; // WGL wants a DC of the window's own
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance();
    windowClass.hIcon = LoadIconW(instance(), L"MAINICON");
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance(), L"MAINICON", IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass))
        throw PlatformUnavailable("3D Vastreme could not register its window class (" +
                                  lastError() + ")");
}

void shutdown() {
    UnregisterClassW(kWindowClass, instance());
}

bool waylandSession() {
    return false;
}

int onEveryOutput(OutputRole, const std::function<int(const AwaitOutput&)>&) {
    std::fputs("vastreme: there are no Wayland outputs on Windows\n", stderr);
    return 2;
}

void showErrorBox(const std::string& title, const std::string& text) {
    errorBoxUp = true;
    MessageBoxW(nullptr, unicode::wideText(text).c_str(), unicode::wideText(title).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    errorBoxUp = false;
}

std::vector<std::string> commandLine(int, char**) {
    return unicode::utf8CommandLine();
}

std::filesystem::path programFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

} // namespace platform
