// One tick of the animation clock, as plain arithmetic.
#include "scene/animation_clock.h"

#include <cmath>
#include <numbers>

namespace scene {

float nextAngle(float angle) {
    // The sum is rounded to float on every tick, so the cycle ends one tick
    // later than 7200 ticks would suggest; that is the clock's real rhythm.
    const float sum = static_cast<float>(static_cast<double>(angle) + kTickDegrees);
    return sum >= kCycleDegrees ? 0.0f : sum;
}

namespace {
double radians(float degrees) { return static_cast<double>(degrees) / 180.0 * std::numbers::pi; }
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
