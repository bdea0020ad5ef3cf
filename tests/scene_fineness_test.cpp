// The wall's fineness from the window's size: the nearest visible depth
// against a brute-force search over projected points, half a pixel at the
// chosen step and not at the next coarser one, and resizes that step only
// when they must. The front glyph's: its nearest depth against what the real
// frame draws, and what its fixed fineness comes to in today's windows.
#include "scene/fineness.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "glyphs/glyph_lists.h"
#include "glyphs/glyph_mesh.h"
#include "scene/frame.h"
#include "scene/poses.h"
#include "tests/gl_test_context.h"

namespace {

struct Size {
    int width, height;
};

const Size kSizes[] = {{524, 462}, {1920, 1080}, {1048, 924}, {640, 400},
                       {300, 600}, {3840, 2160}, {800, 1200}, {100, 80}};

// A part of the wall's front plane, wall space: x along the rows, y up.
struct WallPart {
    double left, right, bottom, top;
};
constexpr WallPart kWholeWall = {0, 17.0, -12.2, 1.0};

// The nearest visible point of a part of the wall found by projecting a grid
// of its points with the window's own projection matrix and keeping those on
// screen.
double searchedNearestDepth(Size s, WallPart part = kWholeWall) {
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
        for (double x = part.left; x <= part.right + 1e-9; x += 0.1)
            for (double y = part.bottom; y <= part.top + 1e-9; y += 0.1) {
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

// Each cell's nearest approach against the same search over that cell's em
// box alone: the near bottom corners, the far top row, a middle cell, and
// corner cells a narrow window never shows.
TEST(WallCellFineness, NearestVisibleDepthMatchesASearchOverTheCellsPoints) {
    GlTestContext gl(16, 16);
    struct Cell {
        int row, column;
    };
    const Cell kCells[] = {{12, 0}, {12, 16}, {0, 0}, {0, 8}, {6, 8}, {9, 3}};
    for (const Size s : {Size{524, 462}, Size{1920, 1080}, Size{300, 600}}) {
        for (const Cell c : kCells) {
            SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << ", row " << c.row
                                            << ", column " << c.column);
            const double computed = scene::nearestCellDepth(s.width, s.height, c.row, c.column);
            const double searched = searchedNearestDepth(
                s, {double(c.column), c.column + 1.0, -c.row - 0.2, -c.row + 1.0});
            if (!std::isfinite(searched)) {
                EXPECT_FALSE(std::isfinite(computed)) << "a cell never in view";
                continue;
            }
            EXPECT_LE(computed, searched + 1e-9);
            EXPECT_GE(computed, searched - 0.1);
        }
    }
}

// Each cell gets the coarsest step within half a pixel where it comes
// nearest; the nearest cell sets what the whole wall had, the far rows are
// coarser, and a cell never in view takes the coarsest step.
TEST(WallCellFineness, EachCellTheCoarsestStepWithinHalfAPixelWhereItComesNearest) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        const std::vector<double> cells = scene::wallCellTolerancesEm(s.width, s.height);
        ASSERT_EQ(cells.size(), std::size_t(scene::kWallCells));
        const double projection =
            s.height / 2.0 / std::tan(scene::kFieldOfViewDegrees / 2 * std::numbers::pi / 180);
        for (int k = 0; k < scene::kWallCells; ++k) {
            const double depth = scene::nearestCellDepth(s.width, s.height, k / 17, k % 17);
            if (!std::isfinite(depth)) {
                EXPECT_EQ(cells[k], 1.0 / 16) << "cell " << k;
                continue;
            }
            const double pixels = cells[k] * projection / depth;
            EXPECT_LE(pixels, 0.5) << "cell " << k;
            if (cells[k] < 1.0 / 16) {
                EXPECT_GT(pixels * std::exp2(0.25), 0.5)
                    << "cell " << k << ": a coarser step would do";
            }
        }
        EXPECT_EQ(*std::min_element(cells.begin(), cells.end()),
                  scene::wallToleranceEm(s.width, s.height));
    }
    const std::vector<double> maximised = scene::wallCellTolerancesEm(1920, 1080);
    EXPECT_EQ(maximised[12 * 17], 1.0 / 256); // the near bottom corner
    EXPECT_GT(maximised[8], 1.5 * maximised[12 * 17]) << "the far top row is no coarser";
}

// Resizes per cell as for the whole wall: a cell's step changes only when
// it must. A little larger, only cells past half a pixel get finer, none
// coarser; back again, none changes; maximised, all get finer.
TEST(WallCellFineness, SmallResizesChangeACellOnlyWhenItMust) {
    const auto halfPixel = [](int width, int height, int k) {
        const double projection =
            height / 2.0 / std::tan(scene::kFieldOfViewDegrees / 2 * std::numbers::pi / 180);
        return 0.5 * scene::nearestCellDepth(width, height, k / 17, k % 17) / projection;
    };
    const std::vector<double> first = scene::wallCellTolerancesEm(524, 462);
    const std::vector<double> larger = scene::wallCellTolerancesEm(550, 485, first);
    for (int k = 0; k < scene::kWallCells; ++k) {
        EXPECT_LE(larger[k], first[k]) << "cell " << k;
        if (larger[k] == first[k]) continue;
        EXPECT_GT(first[k], halfPixel(550, 485, k)) << "cell " << k << " changed needlessly";
    }
    EXPECT_EQ(scene::wallCellTolerancesEm(524, 462, larger), larger);
    const std::vector<double> maximised = scene::wallCellTolerancesEm(1920, 1080, larger);
    for (int k = 0; k < scene::kWallCells; ++k)
        EXPECT_LT(maximised[k], larger[k]) << "cell " << k << " not finer when maximised";
    EXPECT_EQ(scene::wallCellTolerancesEm(1900, 1060, maximised), maximised);
}

// Every cell is seen from below its rows: the sides facing straight up are
// hidden in all of them, those facing down in none. (The picture test checks
// against real frames that what is hidden never shows.)
TEST(WallCellSides, SidesFacingUpAreHiddenInEveryCellThoseFacingDownInNone) {
    for (int k = 0; k < scene::kWallCells; ++k) {
        const glyphs::HiddenSides h = scene::wallCellHiddenSides(k / 17, k % 17);
        EXPECT_TRUE(h.holds(std::numbers::pi / 2)) << "cell " << k;
        EXPECT_FALSE(h.holds(-std::numbers::pi / 2)) << "cell " << k;
        EXPECT_FALSE(h.holds(0) && h.holds(std::numbers::pi)) << "cell " << k << ": both ends";
    }
}

TEST(WallFineness, DegenerateWindowsGetTheCoarsestStep) {
    EXPECT_EQ(scene::wallToleranceEm(1, 1), 1.0 / 16);
    EXPECT_EQ(scene::wallToleranceEm(0, 0), 1.0 / 16);
    EXPECT_TRUE(std::isfinite(scene::wallPixelsPerEm(0, 0)));
}

namespace {

// The nearest eye depth of the front glyph pair's em box as the real frame
// draws it, phase by phase: the box's corners stand in for the glyph (list
// GlyphListBase), and GL's feedback hands back where they land. The
// orthographic projection makes window depth eye depth over kFar.
double drawnNearestFrontDepth() {
    constexpr double kFar = 60;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-20, 20, -20, 20, 0, kFar);
    glMatrixMode(GL_MODELVIEW);
    glNewList(glyphs::GlyphListBase, GL_COMPILE);
    glBegin(GL_POINTS);
    for (double x : {0.0, 1.0})
        for (double y : {-0.2, 1.0})
            for (double z : {0.0, -double(glyphs::kExtrusion)})
                glVertex3d(x, y, z);
    glEnd();
    glEndList();

    scene::FrameState frame;
    frame.glyphCount = 1; // the wall's one cell is far behind: its corners are left out below
    frame.selectedGlyph = 0;
    std::vector<GLfloat> feedback(1024);
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 7200; ++i) {
        frame.angle = static_cast<float>(i) / 10;
        glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
        glRenderMode(GL_FEEDBACK);
        scene::drawFrame(frame);
        const GLint used = glRenderMode(GL_RENDER);
        for (GLint k = 0; k + 3 < used; k += 4) {
            EXPECT_EQ(feedback[k], GLfloat(GL_POINT_TOKEN));
            const double depth = kFar * feedback[k + 3];
            if (depth < 10) nearest = std::min(nearest, depth);
        }
    }
    glDeleteLists(glyphs::GlyphListBase, 1);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return nearest;
}

} // namespace

TEST(FrontFineness, NearestDepthIsWhereTheRealFrameBringsTheGlyphPair) {
    GlTestContext gl(16, 16);
    const double drawn = drawnNearestFrontDepth();
    EXPECT_NEAR(scene::nearestFrontDepth(), drawn, 1e-3);
    // Nearer than the spin alone would bring the far edge (3 - 1 em): the rocks tilt a corner in.
    EXPECT_LT(drawn, 1.9);
}

// What the fixed fineness strays by, in pixels, where the front glyph comes
// nearest, in the windows the program opens: about half a pixel at most up
// to a full-HD screen (0.52 there), proportionally coarser beyond.
TEST(FrontFineness, FixedFinenessInPixelsInTodaysWindows) {
    struct Row {
        const char* window;
        int height;
        double pixels;
    };
    const Row kRows[] = {
        {"as it opens, 524 x 462", 462, 0.221},
        {"the same at a desktop scale of 2", 924, 0.443},
        {"maximised on 1920 x 1080", 1080, 0.518},
        {"maximised on 3840 x 2160", 2160, 1.035},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.window);
        EXPECT_NEAR(scene::kFrontToleranceEm * scene::frontPixelsPerEm(r.height), r.pixels, 0.002);
    }
    // Where the spin alone brings the far edge, 2 units away, 1080 lines see half a pixel at most.
    const double spinOnly =
        1080 / 2.0 / std::tan(scene::kFieldOfViewDegrees / 2 * std::numbers::pi / 180) / 2;
    EXPECT_LE(scene::kFrontToleranceEm * spinOnly, 0.5);
}
