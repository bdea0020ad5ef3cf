// The frame's pose arithmetic, kept apart from GL so it can be checked alone.
#include "scene/poses.h"

#include <cmath>
#include <numbers>

namespace scene {

namespace {
constexpr double pi = std::numbers::pi;

// Turns about x, y and z by the given degrees, as glRotatef turns them.
Point3 turnX(double degrees, Point3 p) {
    const double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    return {p[0], c * p[1] - s * p[2], s * p[1] + c * p[2]};
}
Point3 turnY(double degrees, Point3 p) {
    const double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    return {c * p[0] + s * p[2], p[1], -s * p[0] + c * p[2]};
}
Point3 turnZ(double degrees, Point3 p) {
    const double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
    return {c * p[0] - s * p[1], s * p[0] + c * p[1], p[2]};
}
} // namespace

Point3 wallDirectionToEye(float swayDegrees, Point3 d) {
    return turnX(kWallLeanDegrees, turnY(swayDegrees, d));
}

Point3 wallPointToEye(float swayDegrees, Point3 p) {
    const Point3 q = wallDirectionToEye(swayDegrees, {p[0] + kWallLeftX, p[1], p[2]});
    return {q[0] + kWallOrigin[0], q[1] + kWallOrigin[1], q[2] + kWallOrigin[2]};
}

Point3 frontPointToEye(float angle, Point3 p) {
    const Point3 q = turnX(frontRockXDegrees(angle),
                           turnZ(frontRockZDegrees(angle), turnY(frontSpinDegrees(angle), p)));
    return {q[0] + kFrontOrigin[0] + frontSlideX(angle), q[1] + kFrontOrigin[1],
            q[2] + kFrontOrigin[2]};
}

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
    return static_cast<float>(kWallSwayAmplitudeDegrees * std::sin(pi * angle / 360.0));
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
