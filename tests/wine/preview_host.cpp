// A stand-in for Windows' Screen Saver settings: a window with a 320x240
// client area for the screensaver's preview.
//
//   vastreme_preview_host across SCR   starts "SCR /p HWND" and checks, as the
//       settings dialog would see it, that one child window of the saver's
//       process fills the client area and follows it to 640x400, that the
//       saver shows no window of its own, and that it ends within a second
//       of the host window's end.
//   vastreme_preview_host within [PPM] runs the same preview code in this
//       process, reads back what it drew, and checks that it is lit; PPM
//       keeps the picture.
//
// Prints one line per finding, "ok: ..." or "FAIL: ...", and ends with
// status 0 only when every check passed.
#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "scr/saver_arguments.h"
#include "scr/saver_win32.h"
#include "unicode/wide_text_win32.h"

namespace {

using Clock = std::chrono::steady_clock;

bool passed = true;

void check(bool good, const std::string& what) {
    std::printf("%s: %s\n", good ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    passed = passed && good;
}

// Keeps the host's messages flowing for `ms`, or until `done` says so.
template <class Done> bool pumpUntil(int ms, Done done) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        if (Clock::now() >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// The host's size set by its client area.
void setClientSize(HWND host, int width, int height) {
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(host, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

HWND makeHost(WNDPROC procedure) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"PreviewHost";
    RegisterClassW(&windowClass);
    HWND host = CreateWindowExW(0, L"PreviewHost", L"Preview host",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 400, 300, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    setClientSize(host, 320, 240);
    ShowWindow(host, SW_SHOWNORMAL);
    return host;
}

std::vector<HWND> childrenOf(HWND host, DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    EnumChildWindows(
        host,
        [](HWND child, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<Search*>(l);
            DWORD owner = 0;
            GetWindowThreadProcessId(child, &owner);
            if (owner == s->process) s->found.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int visibleTopLevelWindowsOf(DWORD process) {
    struct Count {
        DWORD process;
        int n = 0;
    } count{process};
    EnumWindows(
        [](HWND window, LPARAM l) -> BOOL {
            auto* c = reinterpret_cast<Count*>(l);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == c->process && IsWindowVisible(window)) ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

std::string sizeOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return std::to_string(r.right) + "x" + std::to_string(r.bottom);
}

int across(const std::wstring& saver) {
    HWND host = makeHost(DefWindowProcW);
    std::wstring command = L"\"" + saver + L"\" /p " +
                           std::to_wstring(static_cast<std::uint32_t>(
                               reinterpret_cast<std::uintptr_t>(host)));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        check(false, "the saver starts");
        return 1;
    }
    std::vector<HWND> children;
    pumpUntil(30000, [&] {
        children = childrenOf(host, process.dwProcessId);
        return !children.empty() && sizeOf(children[0]) == "320x240";
    });
    check(children.size() == 1, "one child window of the saver in the host (" +
                                    std::to_string(children.size()) + ")");
    if (!children.empty()) {
        check(sizeOf(children[0]) == "320x240",
              "the child fills the 320x240 client area (" + sizeOf(children[0]) + ")");
        check(visibleTopLevelWindowsOf(process.dwProcessId) == 0,
              "no window of the saver's own on the screen");
        setClientSize(host, 640, 400);
        pumpUntil(3000, [&] { return sizeOf(children[0]) == "640x400"; });
        check(sizeOf(children[0]) == "640x400",
              "the child follows the host to 640x400 (" + sizeOf(children[0]) + ")");
        check(WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT, "the saver still runs");
    }
    const auto destroyed = Clock::now();
    DestroyWindow(host);
    const bool ended = pumpUntil(
        5000, [&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - destroyed);
    DWORD status = 259;
    GetExitCodeProcess(process.hProcess, &status);
    check(ended && ms.count() <= 1000,
          "the saver ends " + std::to_string(ms.count()) + " ms after the host window");
    check(ended && status == 0, "with status " + std::to_string(status));
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return passed ? 0 : 1;
}

// within: what the preview drew, read back from its context while it runs.
std::string picturePath;
constexpr UINT_PTR kLookTimer = 7;
constexpr int kLookMilliseconds = 500;
constexpr int kLooks = 60; // half a minute for the glyphs to be built
int looks = 0;

LRESULT CALLBACK lookingHost(HWND host, UINT message, WPARAM w, LPARAM l) {
    if (message != WM_TIMER || w != kLookTimer) return DefWindowProcW(host, message, w, l);
    // The preview's context is current on this thread, between two frames.
    // Under Wine what GL draws in a child window reaches neither the screen
    // nor the front buffer, so the frame is read where it was drawn: the
    // back buffer, which a swap leaves as it was.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    std::vector<unsigned char> pixels(static_cast<std::size_t>(std::max(width, 0)) *
                                      std::max(height, 0) * 3);
    std::size_t lit = 0;
    if (!pixels.empty()) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
            if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 60) ++lit;
    }
    const std::size_t all = pixels.size() / 3;
    // A tenth of the area: the wall's glyphs, not a stray pixel.
    const bool isLit = all > 0 && lit * 10 > all;
    if (!isLit && ++looks < kLooks) return 0;
    KillTimer(host, kLookTimer);
    check(width == 320 && height == 240,
          "the preview draws 320x240 (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    check(isLit, "the preview is lit (" + std::to_string(lit) + " of " + std::to_string(all) +
                     " pixels, at look " + std::to_string(looks + 1) + ")");
    if (!picturePath.empty()) {
        if (FILE* out = std::fopen(picturePath.c_str(), "wb")) {
            std::fprintf(out, "P6\n%d %d\n255\n", width, height);
            for (int row = height - 1; row >= 0; --row) // GL's rows run bottom up
                std::fwrite(pixels.data() + static_cast<std::size_t>(row) * width * 3, 1,
                            static_cast<std::size_t>(width) * 3, out);
            std::fclose(out);
        }
    }
    DestroyWindow(host); // takes the preview with it, which ends its loop
    return 0;
}

int within() {
    HWND host = makeHost(lookingHost);
    SetTimer(host, kLookTimer, kLookMilliseconds, nullptr);
    scr::SaverArguments preview;
    preview.mode = scr::Mode::Preview;
    preview.window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(host));
    const int status = scr::runSaver(preview);
    check(status == 0, "the preview ends with status " + std::to_string(status));
    return passed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "across" && argc == 3) {
        return across(unicode::wideText(argv[2]));
    }
    if (mode == "within") {
        if (argc > 2) picturePath = argv[2];
        return within();
    }
    std::fprintf(stderr, "usage: vastreme_preview_host across SCR | within [PPM]\n");
    return 2;
}
