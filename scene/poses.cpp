// The frame's pose arithmetic, kept apart from GL so it can be checked alone.
#include "scene/poses.h"

#include <cmath>
#include <numbers>

namespace scene {

namespace {
constexpr double pi = std::numbers::pi;
} // namespace

float frontSlideOutX(float angle) {
    // Rounded to float before squaring: that rounding is part of the path.
    const float t = static_cast<float>((static_cast<double>(angle) - kSlideOutFrom) / 10.0);
    return static_cast<float>(-(static_cast<double>(t) * t));
}

float frontSlideInX(float angle) {
    const float t = static_cast<float>((kSlideInUntil - static_cast<double>(angle)) / 10.0);
    return static_cast<float>(static_cast<double>(t) * t);
}

float frontSlideX(float angle) {
    if (angle >= kSlideOutFrom) return frontSlideOutX(angle);
    if (angle <= kSlideInUntil) return frontSlideInX(angle);
    return 0.0f;
}

float frontRockXDegrees(float angle) {
    return static_cast<float>(20.0 * std::sin(pi * angle / 360.0 * 2.0));
}

float frontRockZDegrees(float angle) {
    return static_cast<float>(20.0 * std::sin(pi * angle / 360.0));
}

float frontSpinDegrees(float angle) {
    return static_cast<float>(static_cast<double>(angle) - 90.0);
}

float wallSwayDegrees(float angle) {
    return static_cast<float>(30.0 * std::sin(pi * angle / 360.0));
}

float wallBob(std::int32_t row, std::int32_t column, float angle) {
    // Written as the cell term plus the phase term so that (column + row) pi
    // flips the sign from one cell to the next.
    return static_cast<float>(std::sin(column * pi + row * pi + pi * angle / 180.0 * 4.0) * 18.0 *
                              0.1);
}

bool wallCellBobs(std::int32_t index, std::int32_t selectedGlyph, std::int32_t glyphCount) {
    return index == selectedGlyph && index < glyphCount && index < kWallCells && index >= 0;
}

} // namespace scene
