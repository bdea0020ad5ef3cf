// The millisecond clock: a thread sleeping to absolute deadlines, so the
// period does not drift by the time each tick takes.
#include "app/periodic_timer.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace platform {

namespace {
timespec toTimespec(std::chrono::nanoseconds t) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t);
    return {static_cast<time_t>(s.count()), static_cast<long>((t - s).count())};
}

std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// After a stall (a suspended machine, a debugger) ticks resume at the period
// instead of firing a burst to catch up with every missed deadline.
constexpr std::chrono::milliseconds kMaxLag{50};
} // namespace

std::uint32_t PeriodicTimer::start(std::uint32_t periodMs, Callback tick) {
    stop(id_);
    stopping_.store(false, std::memory_order_relaxed);
    const std::chrono::nanoseconds period = std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs);
    thread_ = std::thread([this, period, tick] { run(period, tick); });
    pthread_setname_np(thread_.native_handle(), "vastreme-clock"); // for top and the benchmark
    id_ = ++lastId_;
    return id_;
}

void PeriodicTimer::stop(std::uint32_t id) {
    if (id == 0 || id != id_) return;
    stopping_.store(true, std::memory_order_relaxed);
    thread_.join(); // the tick in progress, if any, finishes first
    id_ = 0;
}

void PeriodicTimer::run(std::chrono::nanoseconds period, Callback tick) {
    auto deadline = monotonicNow() + period;
    while (true) {
        const timespec ts = toTimespec(deadline);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        if (stopping_.load(std::memory_order_relaxed)) return;
        tick();
        ticks_.fetch_add(1, std::memory_order_relaxed);
        deadline += period;
        const auto now = monotonicNow();
        if (now - deadline > kMaxLag) deadline = now + period;
    }
}

} // namespace platform
