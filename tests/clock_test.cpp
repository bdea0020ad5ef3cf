// The animation clock: one tick as the timer thread runs it, on a window
// object that has no native window (a repaint request then goes nowhere).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "app/frmMain.h"
#include "scene/animation_clock.h"

namespace {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form1 = &form;
        GlyphCount = 1000;
        SelectedGlyph = -1; // not a pick: shows whether a tick picked
    }
    void TearDown() override {
        Form1 = nullptr;
        GlyphCount = 0;
        SelectedGlyph = 0;
    }
    static std::array<float, 4> load(const SharedColor& c) {
        return {c[0].load(), c[1].load(), c[2].load(), c[3].load()};
    }
    TForm1 form;
};

struct ColourCase {
    float angle;
    std::array<float, 3> front;
    std::array<float, 3> grid;
};

TEST(ClockColours, MatchKnownFigures) {
    const ColourCase cases[] = {
        {0.0f, {0.75f, 0.78186f, 0.57056f}, {0.51411f, 0.66829f, 0.68186f}},
        {90.0f, {1.0f, 0.51677f, 0.00500f}, {0.40100f, 0.60806f, 0.41677f}},
        {360.0f, {0.75f, 0.78186f, 0.57056f}, {0.51411f, 0.66829f, 0.68186f}},
    };
    for (const auto& c : cases) {
        const scene::Rgb f = scene::frontColorAt(c.angle);
        const scene::Rgb g = scene::gridColorAt(c.angle);
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(f.r, c.front[0], 1e-5);
        EXPECT_NEAR(f.g, c.front[1], 1e-5);
        EXPECT_NEAR(f.b, c.front[2], 1e-5);
        EXPECT_NEAR(g.r, c.grid[0], 1e-5);
        EXPECT_NEAR(g.g, c.grid[1], 1e-5);
        EXPECT_NEAR(g.b, c.grid[2], 1e-5);
    }
}

// Catching up many ticks at once (the web page's frame) lands where ticking
// one at a time does, with the wraps counted, however many cycles it skips.
TEST(AdvanceAngle, LandsWhereTickingOneByOneDoes) {
    const struct {
        float from;
        std::uint64_t ticks;
    } cases[] = {
        {0.0f, 0},        {0.0f, 1},      {0.0f, 16},     {719.9f, 1},      {719.9f, 2},
        {700.0f, 7201},   {123.4f, 7200}, {123.4f, 7202}, {0.0f, 3 * 7201}, {5.5f, 3 * 7201 + 17},
        {359.95f, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.ticks << " ticks");
        float stepped = c.from;
        std::uint64_t wraps = 0;
        for (std::uint64_t k = 0; k < c.ticks; ++k) {
            stepped = scene::nextAngle(stepped);
            if (stepped == 0.0f) ++wraps;
        }
        const scene::Advance advanced = scene::advanceAngle(c.from, c.ticks);
        EXPECT_EQ(advanced.angle, stepped);
        EXPECT_EQ(advanced.wraps, wraps);
    }
}

TEST_F(ClockTest, FirstTickAdvancesAndColoursButPicksNothing) {
    TimerTick();
    EXPECT_EQ(form.Angle.load(), 0.1f);
    const auto front = load(form.FrontColor);
    const auto grid = load(form.GridColor);
    // Just past the colours of phase 0 (front red 0.75, grid green 0.66829), red rising.
    EXPECT_GT(front[0], 0.75f);
    EXPECT_NEAR(front[0], 0.75f, 1e-3);
    EXPECT_NEAR(grid[1], 0.66829f, 1e-3);
    EXPECT_EQ(front[3], 0.0f); // alpha is never written
    EXPECT_EQ(grid[3], 0.0f);
    EXPECT_EQ(SelectedGlyph.load(), -1);
}

TEST_F(ClockTest, CycleWrapsToExactlyZeroOnTick7201WithANewPick) {
    float highest = 0;
    for (int tick = 1; tick <= 7200; ++tick) {
        TimerTick();
        highest = std::max(highest, form.Angle.load());
        ASSERT_EQ(SelectedGlyph.load(), -1) << "picked early, at tick " << tick;
    }
    EXPECT_LT(highest, 720.0f);
    EXPECT_GT(highest, 719.9f);
    TimerTick();
    EXPECT_EQ(form.Angle.load(), 0.0f);
    EXPECT_GE(SelectedGlyph.load(), 0);
    EXPECT_LT(SelectedGlyph.load(), 1000);
    const auto front = load(form.FrontColor);
    EXPECT_NEAR(front[1], 0.78186f, 1e-5); // the colours of phase 0
    TimerTick();
    EXPECT_EQ(form.Angle.load(), 0.1f);
}

// The colours the window holds after ticking to a phase: RGBA, alpha never
// written. The rows run in order on one clock.
TEST_F(ClockTest, HoldsTheColoursOfThePhaseItTickedTo) {
    struct Row {
        int ticks; // in all, since the start
        float angle;
        std::array<float, 4> front;
        std::array<float, 4> grid;
    };
    const Row rows[] = {
        {900, 90.0f, {1.0f, 0.51677f, 0.00500f, 0}, {0.40100f, 0.60806f, 0.41677f, 0}},
        {7201, 0.0f, {0.75f, 0.78186f, 0.57056f, 0}, {0.51411f, 0.66829f, 0.68186f, 0}},
    };
    constexpr float kTolerance = 2e-4f; // 900 float steps of 0.1 land within 0.01 degree of 90
    int done = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ticks);
        for (; done < row.ticks; ++done)
            TimerTick();
        EXPECT_NEAR(form.Angle.load(), row.angle, 0.01f);
        const auto front = load(form.FrontColor);
        const auto grid = load(form.GridColor);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(front[k], row.front[k], kTolerance) << "front channel " << k;
            EXPECT_NEAR(grid[k], row.grid[k], kTolerance) << "grid channel " << k;
        }
    }
}

TEST_F(ClockTest, WrapWithNoGlyphsPicksZero) {
    GlyphCount = 0;
    form.Angle = 719.95f;
    TimerTick();
    EXPECT_EQ(form.Angle.load(), 0.0f);
    EXPECT_EQ(SelectedGlyph.load(), 0);
}

TEST(RandomPick, StaysInRangeAndCoversItEvenly) {
    scene::RandomPick pick;
    pick.seed(12345);
    for (int n : {0, -3, 1})
        EXPECT_EQ(pick(n), 0) << "n = " << n;
    std::array<int, 7> counts{};
    const int draws = 70000;
    for (int i = 0; i < draws; ++i) {
        const int v = pick(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        ++counts[v];
    }
    for (int c : counts)
        EXPECT_NEAR(c, draws / 7, draws / 7 / 10); // within 10% of even
}

} // namespace
