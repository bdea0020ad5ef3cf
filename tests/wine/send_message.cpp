// Tells the program's main window what Windows tells it when it is asked to
// end, as another process would:
//
//   vastreme_send_message close       posts WM_CLOSE (a task manager's "End
//                                     task", taskkill without /f)
//   vastreme_send_message endsession  sends WM_QUERYENDSESSION and then
//                                     WM_ENDSESSION, as a logoff does
//
// The window is found by its class and title even while hidden, as it is
// while the error box is up. Status 0 when the message was delivered.
#include <windows.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view what = argc == 2 ? argv[1] : "";
    if (what != "close" && what != "endsession") {
        std::fprintf(stderr, "usage: vastreme_send_message close|endsession\n");
        return 2;
    }
    const HWND window = FindWindowW(L"TForm1", L"3D Vastreme");
    if (!window) {
        std::fprintf(stderr, "vastreme_send_message: no window \"3D Vastreme\"\n");
        return 1;
    }
    if (what == "close") return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    // Sent, as Windows sends them: they are answered from whatever message
    // loop the window's thread is in, the error box's included.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                             &answer))
        return 1;
    return SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                               &answer)
               ? 0
               : 1;
}
