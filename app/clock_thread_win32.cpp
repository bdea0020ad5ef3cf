// The clock thread's sleep on Windows: a high-resolution waitable timer,
// which wakes within a fraction of a millisecond, where Sleep() waits for
// the next tick of the system's 15.6 ms clock.
#include "app/clock_thread.h"

#include <windows.h>

#include <timeapi.h>

namespace platform {

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10, 1803), newer than
// MinGW-w64's headers.
constexpr DWORD kHighResolutionTimer = 0x00000002;

} // namespace

ClockSleeper::ClockSleeper() {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    // An older Windows has no high-resolution timer: an ordinary one, with the
    // system clock's period at its finest while the clock runs.
    if (!timer_) {
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        finestPeriod_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

ClockSleeper::~ClockSleeper() {
    if (finestPeriod_) timeEndPeriod(1);
    if (timer_) CloseHandle(timer_);
}

void ClockSleeper::sleepUntil(std::chrono::steady_clock::time_point deadline) {
    const auto wait = deadline - std::chrono::steady_clock::now();
    if (wait <= wait.zero()) return;
    // A negative due time is relative, in 100 ns steps.
    LARGE_INTEGER due;
    due.QuadPart =
        -std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(wait)
             .count();
    if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer_, INFINITE);
    else
        Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

void nameThisClockThread() {
    // Windows 10 (1607) and later; reached by name, as older ones lack it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (setDescription) setDescription(GetCurrentThread(), L"vastreme-clock");
}

} // namespace platform
