// A periodic callback on its own thread: the program's millisecond clock.
//
// start() returns a non-zero identifier; stop() returns only when no tick is
// running and none will run again, so whatever the callback touches may be
// released right after it. Stopping an identifier that never started (0, or
// one already stopped) does nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

class PeriodicTimer {
public:
    using Callback = void (*)();

    PeriodicTimer() = default;
    ~PeriodicTimer() { stop(id_); }
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Calls `tick` every `periodMs` milliseconds until stopped. One timer at a
    // time: starting a running timer stops the old one first.
    std::uint32_t start(std::uint32_t periodMs, Callback tick);
    void stop(std::uint32_t id);

    // Ticks delivered since start; read by the benchmark and tests.
    std::uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }

private:
    void run(std::chrono::nanoseconds period, Callback tick);

    std::thread thread_;
    std::uint32_t id_ = 0;
    std::uint32_t lastId_ = 0;
    std::atomic<bool> stopping_{false};   // written by stop(), read by the timer thread
    std::atomic<std::uint64_t> ticks_{0}; // written by the timer thread
};

} // namespace platform
