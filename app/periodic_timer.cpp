// The millisecond clock: a thread sleeping to absolute deadlines, so the
// period does not drift by the time each tick takes.
#include "app/periodic_timer.h"

#include "app/clock_thread.h"

namespace platform {

namespace {
// After a stall (a suspended machine, a debugger) ticks resume at the period
// instead of firing a burst to catch up with every missed deadline.
constexpr std::chrono::milliseconds kMaxLag{50};
} // namespace

std::uint32_t PeriodicTimer::start(std::uint32_t periodMs, Callback tick) {
    stop(id_);
    stopping_.store(false, std::memory_order_relaxed);
    const std::chrono::nanoseconds period = std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs);
    thread_ = std::thread([this, period, tick] { run(period, tick); });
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
    using Clock = std::chrono::steady_clock;
    nameThisClockThread(); // for top and the benchmark
    ClockSleeper sleeper;
    auto deadline = Clock::now() + period;
    while (true) {
        sleeper.sleepUntil(deadline);
        if (stopping_.load(std::memory_order_relaxed)) return;
        tick();
        ticks_.fetch_add(1, std::memory_order_relaxed);
        deadline += period;
        const auto now = Clock::now();
        if (now - deadline > kMaxLag) deadline = now + period;
    }
}

} // namespace platform
