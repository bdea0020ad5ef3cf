// The animation clock's arithmetic: one tick's new phase and the two material
// colours it implies, and the random pick of the featured glyph. Pure
// functions of their inputs; the timer callback stores what they return.
#pragma once

#include <cstdint>
#include <random>

namespace scene {

// Phase of the animation cycle, read as degrees, 0 <= angle < 720.
inline constexpr float kCycleDegrees = 720.0f;
inline constexpr double kTickDegrees = 0.1;

// Red, green and blue of a material colour, each 0..1.
struct Rgb {
    float r, g, b;
};

// The next phase: angle + 0.1 formed in double precision and rounded to a
// float; a value of 720 or more becomes exactly 0.
constexpr float nextAngle(float angle) {
    // The sum is rounded to float on every tick, so the cycle ends one tick
    // later than 7200 ticks would suggest; that is the clock's real rhythm.
    const float sum = static_cast<float>(static_cast<double>(angle) + kTickDegrees);
    return sum >= kCycleDegrees ? 0.0f : sum;
}

// The phase after `ticks` more ticks, each nextAngle, and how often it wrapped
// to 0 on the way. After a wrap the phase runs through the same values
// again, so whole cycles are counted rather than stepped: a clock that
// catches up in one go (a page hidden for an hour, then drawn again) costs
// at most two cycles' steps.
struct Advance {
    float angle = 0;
    std::uint64_t wraps = 0;
};
Advance advanceAngle(float angle, std::uint64_t ticks);

// Material colours as functions of the phase (degrees). Each goes once
// round its cycle as the phase goes from 0 to 360.
Rgb frontColorAt(float angle);
Rgb gridColorAt(float angle);

// The program's one pseudo-random generator: seeded once, then asked for
// uniform picks from [0, n). Not thread-safe; start-up and the clock never
// use it at the same time.
class RandomPick {
public:
    void seed(std::uint64_t value) { engine_.seed(value); }
    // Uniform in [0, n); 0 when n <= 0.
    std::int32_t operator()(std::int32_t n);

private:
    std::mt19937_64 engine_;
};

} // namespace scene
