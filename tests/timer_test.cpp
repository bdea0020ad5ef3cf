// The millisecond timer: ticks arrive, and none runs once stop() returns,
// not even one that was in progress when stop() was called.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/frmMain.h"
#include "app/periodic_timer.h"

namespace {

std::atomic<int> ticks{0};
std::atomic<bool> inTick{false};

void countTick() {
    ticks.fetch_add(1);
}

void slowTick() {
    inTick = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ticks.fetch_add(1);
    inTick = false;
}

using namespace std::chrono_literals;

TEST(PeriodicTimer, TicksUntilStoppedAndNeverAfter) {
    struct Case {
        const char* name;
        platform::PeriodicTimer::Callback tick;
    };
    for (const Case c : {Case{"quick tick", countTick}, Case{"slow tick", slowTick}}) {
        SCOPED_TRACE(c.name);
        ticks = 0;
        platform::PeriodicTimer timer;
        const std::uint32_t id = timer.start(1, c.tick);
        EXPECT_NE(id, 0u);
        while (ticks.load() < 20)
            std::this_thread::sleep_for(1ms);
        timer.stop(id);
        EXPECT_FALSE(inTick.load());
        const int atStop = ticks.load();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(ticks.load(), atStop);
    }
}

TEST(PeriodicTimer, StoppingATimerThatNeverStartedDoesNothing) {
    platform::PeriodicTimer timer;
    timer.stop(0); // nothing to stop: returns at once
    timer.stop(7);
    EXPECT_EQ(timer.ticks(), 0u);

    ticks = 0;
    const std::uint32_t id = timer.start(1, countTick);
    ASSERT_NE(id, 0u);
    timer.stop(id + 1); // not ours: keeps running
    timer.stop(0);
    const int afterOtherStops = ticks.load();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ticks.load() < afterOtherStops + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(ticks.load(), afterOtherStops + 3) << "stopping another id stopped this timer";

    timer.stop(id);
    const int atStop = ticks.load();
    timer.stop(id); // twice is harmless
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks.load(), atStop);
}

// The clock thread writes while a painter reads, as in the running program;
// the sanitizer build checks this sharing for races.
TEST(PeriodicTimer, TicksAndFrameCopiesShareStateSafely) {
    TForm1 form;
    Form1 = &form;
    GlyphCount = 3;
    platform::PeriodicTimer timer;
    const std::uint32_t id = timer.start(1, TimerTick);
    float last = 0;
    int changes = 0;
    const auto until = std::chrono::steady_clock::now() + 100ms;
    while (std::chrono::steady_clock::now() < until) {
        const scene::FrameState f = form.frameState();
        ASSERT_GE(f.angle, 0.0f);
        ASSERT_LT(f.angle, 720.0f);
        ASSERT_GE(f.selectedGlyph, 0);
        ASSERT_LT(f.selectedGlyph, 3);
        if (f.angle != last) ++changes;
        last = f.angle;
        form.Window().takePaintRequest();
    }
    timer.stop(id);
    EXPECT_GT(changes, 10);
    Form1 = nullptr;
    GlyphCount = 0;
}

} // namespace
