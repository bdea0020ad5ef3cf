// The wall's fineness from the window's size: the nearest visible depth
// against a brute-force search over projected points, half a pixel at the
// chosen step and not at the next coarser one, and resizes that step only
// when they must.
#include "scene/fineness.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene/frame.h"
#include "scene/poses.h"
#include "tests/gl_test_context.h"

namespace {

struct Size {
    int width, height;
};

const Size kSizes[] = {{524, 462}, {1920, 1080}, {1048, 924}, {640, 400},
                       {300, 600}, {3840, 2160}, {800, 1200}, {100, 80}};

// The nearest visible wall point found by projecting a grid of wall points
// with the window's own projection matrix and keeping those on screen.
double searchedNearestDepth(Size s) {
    GLdouble proj[16];
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(scene::kFieldOfViewDegrees, double(s.width) / s.height, scene::kNearPlane,
                   scene::kFarPlane);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glPopMatrix();
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GLint view[4] = {0, 0, s.width, s.height};
    double nearest = std::numeric_limits<double>::infinity();
    for (int step = 0; step <= 60; ++step) {
        const float sway = -30.0f + static_cast<float>(step);
        for (double x = 0; x <= 17.0; x += 0.1)
            for (double y = -12.2; y <= 1.0; y += 0.1) {
                const scene::Point3 p = scene::wallPointToEye(sway, {x, y, 0});
                GLdouble wx, wy, wz;
                gluProject(p[0], p[1], p[2], identity, proj, view, &wx, &wy, &wz);
                if (wx < 0 || wy < 0 || wx > s.width || wy > s.height || wz < 0) continue;
                nearest = std::min(nearest, -p[2]);
            }
    }
    return nearest;
}

} // namespace

// The search projects with the matrix GL itself makes of the window's
// gluPerspective call, so it needs a context.
TEST(WallFineness, NearestVisibleDepthMatchesASearchOverProjectedPoints) {
    GlTestContext gl(16, 16);
    for (const Size s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const double computed = scene::nearestWallDepth(s.width, s.height);
        const double searched = searchedNearestDepth(s);
        // The search samples 1 degree and 0.1 em apart: never nearer, at most a little farther.
        EXPECT_LE(computed, searched + 1e-9);
        EXPECT_GE(computed, searched - 0.1);
    }
    // A narrow window never shows the swayed bottom corners, which come to 13.2.
    EXPECT_GT(scene::nearestWallDepth(524, 462), 13.9);
    EXPECT_NEAR(scene::nearestWallDepth(1920, 1080), 13.22, 0.01);
}

TEST(WallFineness, ChoosesTheCoarsestStepWithinHalfAPixel) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const double tolerance = scene::wallToleranceEm(s.width, s.height);
        const double pixels = tolerance * scene::wallPixelsPerEm(s.width, s.height);
        EXPECT_LE(pixels, 0.5);
        EXPECT_GT(pixels * std::exp2(0.25), 0.5) << "the next coarser step would do";
        const double k = -4 * std::log2(tolerance);
        EXPECT_NEAR(k, std::round(k), 1e-9) << "not a quarter-octave step";
    }
    // The fineness the wall had at every size before it followed the window
    // is what a 1920 x 1080 window needs.
    EXPECT_EQ(scene::wallToleranceEm(1920, 1080), 1.0 / 256);
}

// A sequence of window sizes, each resize taking the tolerance in use: the
// step changes only when it must.
TEST(WallFineness, SmallResizesChangeNothing) {
    struct Resize {
        Size size;
        bool changes;
    };
    const Resize kResizes[] = {
        {{524, 462}, true},    // first size: a step is chosen
        {{550, 485}, false},   // 5% larger: still within half a pixel
        {{500, 440}, false},   // 5% smaller: a coarser step would not hold 15% larger
        {{524, 462}, false},   // back where it started
        {{1920, 1080}, true},  // maximised: finer at once
        {{1900, 1060}, false}, // dragged a little smaller
        {{1920, 1080}, false}, // and back
        {{524, 462}, true},    // restored: coarser again
    };
    double tolerance = 0;
    double first = 0;
    for (const Resize& r : kResizes) {
        SCOPED_TRACE(testing::Message() << r.size.width << " x " << r.size.height);
        const double next = scene::wallToleranceEm(r.size.width, r.size.height, tolerance);
        EXPECT_EQ(next != tolerance, r.changes);
        EXPECT_LE(next * scene::wallPixelsPerEm(r.size.width, r.size.height), 0.5);
        tolerance = next;
        if (first == 0) first = next;
    }
    EXPECT_EQ(tolerance, first);
}

TEST(WallFineness, DegenerateWindowsGetTheCoarsestStep) {
    EXPECT_EQ(scene::wallToleranceEm(1, 1), 1.0 / 16);
    EXPECT_EQ(scene::wallToleranceEm(0, 0), 1.0 / 16);
    EXPECT_TRUE(std::isfinite(scene::wallPixelsPerEm(0, 0)));
}
