// The frame's pose arithmetic: the front glyph's slide, rock and spin, the
// wall's sway and the selected wall glyph's bob, checked against values worked
// out by hand at the phases where the picture changes character.
#include "scene/poses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct FrontCase {
    float angle;
    float slideX, rockX, rockZ, spin, sway;
};

// Tolerance for the sine-based values, in degrees or units.
constexpr float kTol = 1e-4f;

const FrontCase kFrontCases[] = {
    // Start of the cycle: 9 units to the right, upright, edge-on.
    {0.0f, 9.0f, 0.0f, 0.0f, -90.0f, 0.0f},
    // Half way through the slide in: t = 1.5.
    {15.0f, 2.25f, 20 * 0.2588190f, 20 * 0.1305262f, -75.0f, 30 * 0.1305262f},
    // End of the slide in.
    {30.0f, 0.0f, 10.0f, 20 * 0.2588190f, -60.0f, 30 * 0.2588190f},
    // Middle stretch: no slide; the wall and the z rock at their peak.
    {180.0f, 0.0f, 0.0f, 20.0f, 90.0f, 30.0f},
    {360.0f, 0.0f, 0.0f, 0.0f, 270.0f, 0.0f},
    {540.0f, 0.0f, 0.0f, -20.0f, 450.0f, -30.0f},
    // Start of the slide out.
    {690.0f, 0.0f, -10.0f, -20 * 0.2588190f, 600.0f, -30 * 0.2588190f},
    // t = 1: one unit to the left.
    {700.0f, -1.0f, 20 * -0.3420201f, 20 * -0.1736482f, 610.0f, 30 * -0.1736482f},
};

TEST(FrontGlyphPose, FollowsTheCycle) {
    for (const FrontCase& c : kFrontCases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(scene::frontSlideX(c.angle), c.slideX, kTol);
        EXPECT_NEAR(scene::frontRockXDegrees(c.angle), c.rockX, kTol);
        EXPECT_NEAR(scene::frontRockZDegrees(c.angle), c.rockZ, kTol);
        EXPECT_NEAR(scene::frontSpinDegrees(c.angle), c.spin, kTol);
        EXPECT_NEAR(scene::wallSwayDegrees(c.angle), c.sway, kTol);
    }
}

TEST(FrontGlyphPose, SlideIsExactAtItsEnds) {
    EXPECT_EQ(scene::frontSlideX(0.0f), 9.0f);
    EXPECT_EQ(scene::frontSlideX(30.0f), 0.0f);
    EXPECT_EQ(scene::frontSlideX(690.0f), 0.0f);
    // Just inside either slide it has already started, in its own direction.
    EXPECT_GT(scene::frontSlideX(std::nextafter(30.0f, 0.0f)), 0.0f);
    EXPECT_LT(scene::frontSlideX(std::nextafter(690.0f, 720.0f)), 0.0f);
    // The last phase before the wrap: nearly 9 units to the left, never past.
    const float last = scene::frontSlideX(std::nextafter(720.0f, 0.0f));
    EXPECT_NEAR(last, -9.0f, 1e-4f);
    EXPECT_GT(last, -9.0f);
}

struct BobCase {
    std::int32_t row, column;
    float angle;
    float bob; // units towards the viewer
};

const BobCase kBobCases[] = {
    // 4 pi angle / 180 = pi / 2 at 22.5: full bob, its sign set by row + column.
    {0, 0, 22.5f, 1.8f},
    {0, 1, 22.5f, -1.8f},
    {1, 0, 22.5f, -1.8f},
    {1, 1, 22.5f, 1.8f},
    {12, 16, 22.5f, 1.8f},
    {12, 15, 22.5f, -1.8f},
    // sin(2 pi / 9) at 10.
    {3, 4, 10.0f, -1.8f * 0.6427876f},
    {3, 5, 10.0f, 1.8f * 0.6427876f},
    // At rest at 0 and at 45, out again at 112.5: eight bobs per cycle.
    {0, 0, 0.0f, 0.0f},
    {2, 3, 45.0f, 0.0f},
    {0, 0, 112.5f, 1.8f},
    {0, 0, 67.5f, -1.8f},
};

TEST(WallBob, FlipsSignBetweenNeighbours) {
    for (const BobCase& c : kBobCases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << " column " << c.column << " angle " << c.angle);
        EXPECT_NEAR(scene::wallBob(c.row, c.column, c.angle), c.bob, kTol);
    }
}

struct BobsCase {
    std::int32_t index, selected, count;
    bool bobs;
};

const BobsCase kBobsCases[] = {
    {5, 5, 10, true},       // the selected glyph, drawn
    {5, 6, 10, false},      // another cell
    {5, 5, 5, false},       // selected but beyond the glyph count: not drawn
    {0, 0, 0, false},       // no glyphs at all
    {220, 220, 400, true},  // last cell of the wall
    {221, 221, 400, false}, // selected glyph lies past the wall
    {300, 300, 400, false},
};

TEST(WallBob, OnlyTheSelectedDrawnCellBobs) {
    for (const BobsCase& c : kBobsCases) {
        SCOPED_TRACE(testing::Message()
                     << "index " << c.index << " selected " << c.selected << " count " << c.count);
        EXPECT_EQ(scene::wallCellBobs(c.index, c.selected, c.count), c.bobs);
    }
}

} // namespace

// The wall's solids have no back cap, which is sound only if no eye ever
// sees a back cap from its outer side. Over the whole sway, every cell of
// the wall (one em wide, its em box reaching 0.2 em below the baseline), each
// corner of its back cap, and the bob's full travel: the eye lies behind the
// back-cap plane, at least kMargin below it as seen from the cap.
TEST(WallBackCap, NeverFacesTheEye) {
    constexpr double kMargin = 20.0; // degrees; the closest pose comes at about 27.6
    constexpr double kPi = 3.14159265358979323846;
    double closest = 90.0;
    for (int step = 0; step <= 600; ++step) {
        const float sway = -scene::kWallSwayAmplitudeDegrees +
                           2 * scene::kWallSwayAmplitudeDegrees * static_cast<float>(step) / 600;
        const scene::Point3 n = scene::wallDirectionToEye(sway, {0, 0, -1}); // outward
        for (int r = 0; r < scene::kWallRows; ++r)
            for (int c = 0; c < scene::kWallColumns; ++c)
                for (double bob : {-1.8, 0.0, 1.8})
                    for (double x : {0.0, 1.0})
                        for (double y : {-0.2, 1.0}) {
                            const scene::Point3 p = scene::wallPointToEye(
                                sway, {c + x, scene::kWallRowStep * r + y, -0.2 + bob});
                            const double toEye = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                            // Elevation of the eye over the cap's plane, seen from the cap.
                            const double sine = -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / toEye;
                            closest = std::min(closest, -std::asin(sine) * 180 / kPi);
                        }
    }
    std::printf("closest pose: the eye %.1f degrees behind a back cap's plane\n", closest);
    EXPECT_GE(closest, kMargin);
}

// The frame's sway and lean as plain numbers: a point's eye coordinates.
TEST(WallPose, PlacesTheRowsAsTheFrameDoes) {
    // At rest, the left end of the top row's baseline: moved left, then leaned.
    const scene::Point3 origin = scene::wallPointToEye(0, {0, 0, 0});
    EXPECT_NEAR(origin[0], -8.5, 1e-9);
    EXPECT_NEAR(origin[1], 5.5, 1e-9);
    EXPECT_NEAR(origin[2], -23.0, 1e-9);
    // Down the rows the wall leans back: row 12 is lower and nearer.
    const scene::Point3 bottom = scene::wallPointToEye(0, {0, -12, 0});
    EXPECT_NEAR(bottom[1], 5.5 - 12 * std::cos(30 * 3.14159265358979323846 / 180), 1e-9);
    EXPECT_NEAR(bottom[2], -23.0 + 12 * 0.5, 1e-9);
    // Swayed by +30 degrees the left end comes towards the eye.
    const scene::Point3 swayed = scene::wallPointToEye(30, {0, 0, 0});
    EXPECT_GT(swayed[2], origin[2] + 3);
}
