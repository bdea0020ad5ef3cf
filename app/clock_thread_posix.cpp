// The clock thread's sleep on Linux: absolute deadlines of CLOCK_MONOTONIC,
// which is what steady_clock reads.
#include "app/clock_thread.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace platform {

ClockSleeper::ClockSleeper() = default;

ClockSleeper::~ClockSleeper() = default;

void ClockSleeper::sleepUntil(std::chrono::steady_clock::time_point deadline) {
    const auto t = deadline.time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t);
    const timespec ts{static_cast<time_t>(s.count()),
                      static_cast<long>(std::chrono::nanoseconds(t - s).count())};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void nameThisClockThread() {
    pthread_setname_np(pthread_self(), "vastreme-clock");
}

} // namespace platform
