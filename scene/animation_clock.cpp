// One tick of the animation clock, as plain arithmetic.
#include "scene/animation_clock.h"

#include <cmath>
#include <numbers>

namespace scene {

namespace {
// Ticks from 0 to the next wrap: the cycle's length.
constexpr std::uint64_t ticksPerCycle() {
    std::uint64_t n = 1;
    for (float a = nextAngle(0.0f); a != 0.0f; a = nextAngle(a))
        ++n;
    return n;
}
constexpr std::uint64_t kTicksPerCycle = ticksPerCycle();
} // namespace

Advance advanceAngle(float angle, std::uint64_t ticks) {
    Advance out{angle, 0};
    // Up to the first wrap, step by step.
    while (ticks > 0 && out.wraps == 0) {
        out.angle = nextAngle(out.angle);
        --ticks;
        if (out.angle == 0.0f) out.wraps = 1;
    }
    if (ticks == 0) return out;
    // From 0, whole cycles at once, then the rest step by step.
    out.wraps += ticks / kTicksPerCycle;
    for (ticks %= kTicksPerCycle; ticks > 0; --ticks)
        out.angle = nextAngle(out.angle);
    return out;
}

namespace {
double radians(float degrees) {
    return static_cast<double>(degrees) / 180.0 * std::numbers::pi;
}
} // namespace

Rgb frontColorAt(float angle) {
    const double a = radians(angle);
    return {static_cast<float>(0.75 + 0.25 * std::sin(a)),
            static_cast<float>(0.6 + 0.2 * std::sin(a + 2)),
            static_cast<float>(0.5 + 0.5 * std::sin(a + 3))};
}

Rgb gridColorAt(float angle) {
    const double a = radians(angle);
    return {static_cast<float>(0.5 + 0.1 * std::sin(a + 3)),
            static_cast<float>(0.5 + 0.2 * std::sin(a + 1)),
            static_cast<float>(0.5 + 0.2 * std::sin(a + 2))};
}

std::int32_t RandomPick::operator()(std::int32_t n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(engine_);
}

} // namespace scene
