// What the clock's thread needs of the system: sleeping until a time of
// std::chrono::steady_clock to well within a millisecond, and a name for the
// thread. clock_thread_posix.cpp: clock_nanosleep to an absolute time of
// CLOCK_MONOTONIC (steady_clock's own). clock_thread_win32.cpp: a
// high-resolution waitable timer.
#pragma once

#include <chrono>

namespace platform {

// One per clock thread, made and used on it.
class ClockSleeper {
public:
    ClockSleeper();
    ~ClockSleeper();
    ClockSleeper(const ClockSleeper&) = delete;
    ClockSleeper& operator=(const ClockSleeper&) = delete;

    void sleepUntil(std::chrono::steady_clock::time_point deadline);

private:
    void* timer_ = nullptr;     // the system's timer object, where it needs one
    bool finestPeriod_ = false; // the system clock's period was set finer for it
};

// Names the calling thread for the system's tools (top, a debugger, the
// benchmark).
void nameThisClockThread();

} // namespace platform
