// The frame drawn by real Mesa GL, with plain slabs standing in for the glyphs
// so the picture is known: which wall cells light up, where the front glyph
// is, and that the wall moves with the phase. The wall is drawn in pure green
// and the front glyph in pure red, so lit pixels tell them apart.
//
// Set VASTREME_KEEP_FRAMES=1 to keep every rendered frame as a PPM in the
// working directory; frames of a failing test are always kept.
#include "scene/frame.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "scene/poses.h"
#include "tests/gl_test_context.h"

namespace {

constexpr int kWidth = 524; // the window's outer size
constexpr int kHeight = 462;
constexpr GLuint kFirstList = 1000;

struct Image {
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * kWidth + x) * 3]; }
    bool green(int x, int y) const {
        const auto* p = at(x, y);
        return p[1] > 30 && p[0] == 0 && p[2] == 0;
    }
    bool red(int x, int y) const {
        const auto* p = at(x, y);
        return p[0] > 30 && p[1] == 0 && p[2] == 0;
    }
};

// 4-connected patches of lit pixels, one per visible stand-in glyph.
struct Blob {
    std::vector<int> pixels; // y * kWidth + x
    bool contains(int x, int y) const {
        return std::find(pixels.begin(), pixels.end(), y * kWidth + x) != pixels.end();
    }
};

template <class Lit> std::vector<Blob> blobsOf(const Image& img, Lit lit) {
    std::vector<char> seen(std::size_t(kWidth) * kHeight, 0);
    std::vector<Blob> blobs;
    for (int start = 0; start < kWidth * kHeight; ++start) {
        if (seen[start] || !lit(img, start % kWidth, start / kWidth)) continue;
        Blob blob;
        std::vector<int> todo{start};
        seen[start] = 1;
        while (!todo.empty()) {
            const int p = todo.back();
            todo.pop_back();
            blob.pixels.push_back(p);
            const int x = p % kWidth, y = p / kWidth;
            const std::pair<int, int> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (auto [nx, ny] : next) {
                if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
                const int q = ny * kWidth + nx;
                if (!seen[q] && lit(img, nx, ny)) {
                    seen[q] = 1;
                    todo.push_back(q);
                }
            }
        }
        blobs.push_back(std::move(blob));
    }
    return blobs;
}

const auto kGreen = [](const Image& img, int x, int y) { return img.green(x, y); };
const auto kRed = [](const Image& img, int x, int y) { return img.red(x, y); };

// The wall's green patches, ordered by their left edge on screen.
std::vector<Blob> wallBlobsLeftToRight(const Image& img) {
    std::vector<Blob> blobs = blobsOf(img, kGreen);
    const auto left = [](const Blob& b) {
        int x = kWidth;
        for (int p : b.pixels)
            x = std::min(x, p % kWidth);
        return x;
    };
    std::sort(blobs.begin(), blobs.end(),
              [&](const Blob& a, const Blob& b) { return left(a) < left(b); });
    return blobs;
}

std::size_t litPixels(const Image& img) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < img.rgb.size(); k += 3)
        n += (img.rgb[k] | img.rgb[k + 1] | img.rgb[k + 2]) != 0;
    return n;
}

// A stand-in glyph: a 0.8 x 0.8 slab inside its 1 x 1 cell, front face at
// z = 0 and back face at z = -0.2 like the real solids, then an advance of 1.
// The gaps between cells keep every glyph a separate patch on screen.
void standInGlyph() {
    const float a = 0.1f, b = 0.9f, front = 0.0f, back = -0.2f;
    struct Face {
        GLfloat normal[3];
        GLfloat corners[4][3]; // counter-clockwise seen from outside
    };
    const Face faces[] = {
        {{0, 0, 1}, {{a, a, front}, {b, a, front}, {b, b, front}, {a, b, front}}},
        {{0, 0, -1}, {{a, a, back}, {a, b, back}, {b, b, back}, {b, a, back}}},
        {{1, 0, 0}, {{b, a, front}, {b, a, back}, {b, b, back}, {b, b, front}}},
        {{-1, 0, 0}, {{a, a, front}, {a, b, front}, {a, b, back}, {a, a, back}}},
        {{0, 1, 0}, {{a, b, front}, {b, b, front}, {b, b, back}, {a, b, back}}},
        {{0, -1, 0}, {{a, a, front}, {a, a, back}, {b, a, back}, {b, a, front}}},
    };
    glBegin(GL_QUADS);
    for (const Face& face : faces) {
        glNormal3fv(face.normal);
        for (const auto& corner : face.corners)
            glVertex3fv(corner);
    }
    glEnd();
    glTranslatef(1, 0, 0);
}

class SceneFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's fixed state and its projection for a 524 x 462 window.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40, double(kWidth) / kHeight, 1, 40);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
    }

    void TearDown() override {
        if (lists_ > 0) glDeleteLists(kFirstList, lists_);
        if (HasFailure() || std::getenv("VASTREME_KEEP_FRAMES")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            for (std::size_t k = 0; k < frames_.size(); ++k) {
                const std::string path =
                    std::string("scene_frame_") + info->name() + "_" + std::to_string(k) + ".ppm";
                GlTestContext::savePpm(path.c_str(), frames_[k].rgb, kWidth, kHeight);
            }
        }
    }

    void makeGlyphLists(int n) {
        lists_ = n;
        for (int k = 0; k < n; ++k) {
            glNewList(kFirstList + k, GL_COMPILE);
            standInGlyph();
            glEndList();
        }
    }

    static scene::FrameState state(float angle, std::int32_t count, std::int32_t selected) {
        scene::FrameState s;
        s.angle = angle;
        s.glyphCount = count;
        s.selectedGlyph = selected;
        const float red[4] = {1, 0, 0, 0}, green[4] = {0, 1, 0, 0};
        std::copy(red, red + 4, s.frontColor);
        std::copy(green, green + 4, s.gridColor);
        return s;
    }

    const Image& render(const scene::FrameState& s) {
        // Leave white in colour and a depth that hides everything, so the
        // frame only shows anything if it clears both itself.
        glClearColor(1, 1, 1, 1);
        glClearDepth(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glLoadMatrixf(kJunk); // drawFrame starts from identity
        scene::drawFrame(s);
        frames_.push_back(Image{gl_.readRgb()});
        return frames_.back();
    }

    // Screen position (x right, y down) of the centre of wall cell (row,
    // column)'s front face while the wall stands unswayed: the wall's top
    // left at (0, 5.5, -23), leaning back by 30 degrees, rows 1 unit apart.
    static std::pair<int, int> cellCentre(int row, int column) {
        GLdouble model[16], proj[16];
        GLint view[4];
        glPushMatrix();
        glLoadIdentity();
        glTranslated(0, 5.5, -23);
        glRotated(-30, 1, 0, 0);
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glPopMatrix();
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_VIEWPORT, view);
        GLdouble wx, wy, wz;
        gluProject(-8.5 + column + 0.5, -row + 0.5, 0, model, proj, view, &wx, &wy, &wz);
        return {int(wx), kHeight - 1 - int(wy)};
    }

    static constexpr GLfloat kJunk[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1};

    GlTestContext gl_{kWidth, kHeight};
    int lists_ = 0;
    std::deque<Image> frames_; // render() hands out references that must stay valid
};

TEST_F(SceneFrame, NoGlyphsGiveABlackFrame) {
    // With no glyphs there are no lists either: the wall and front pair draw
    // nothing, but the frame is still cleared to black.
    const Image& img = render(state(200.0f, 0, 0));
    EXPECT_EQ(std::count(img.rgb.begin(), img.rgb.end(), 0), std::ptrdiff_t(img.rgb.size()));
}

TEST_F(SceneFrame, FiveGlyphsLightTheFirstFiveCellsOfTheTopRow) {
    makeGlyphLists(5);
    // Angle 0: wall unswayed, no bob, front glyph far off to the right.
    // The selected glyph is past the lists, so the front pair draws nothing.
    const Image& img = render(state(0.0f, 5, 300));
    const std::vector<Blob> blobs = blobsOf(img, kGreen);
    ASSERT_EQ(blobs.size(), 5u);
    for (int c = 0; c < 5; ++c) {
        const auto centre = cellCentre(0, c);
        SCOPED_TRACE(testing::Message() << "cell 0," << c);
        EXPECT_EQ(
            std::count_if(blobs.begin(), blobs.end(),
                          [&](const Blob& b) { return b.contains(centre.first, centre.second); }),
            1);
    }
    // Nothing else is lit: not the rest of row 0, not row 1.
    std::size_t inBlobs = 0;
    for (const Blob& b : blobs)
        inBlobs += b.pixels.size();
    EXPECT_EQ(litPixels(img), inBlobs);
    for (auto [row, column] : {std::pair{0, 5}, {0, 16}, {1, 0}, {1, 4}}) {
        const auto [x, y] = cellCentre(row, column);
        EXPECT_FALSE(img.green(x, y)) << "cell " << row << "," << column;
    }
}

TEST_F(SceneFrame, WallRowsGoDownAndLeanBack) {
    makeGlyphLists(221);
    const Image& img = render(state(0.0f, 221, 300));
    // Every cell whose centre falls inside the view is lit there; only the
    // outer columns of the nearest rows reach past the edges.
    int inView = 0, missing = 0;
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 17; ++c) {
            const auto [x, y] = cellCentre(r, c);
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
            ++inView;
            missing += !img.green(x, y);
        }
    EXPECT_GE(inView, 13 * 15);
    EXPECT_EQ(missing, 0);
    // Leaning back, the top row is farther away and so narrower than the
    // bottom one.
    const auto rowWidth = [&](int y) {
        int lo = kWidth, hi = -1;
        for (int x = 0; x < kWidth; ++x)
            if (img.green(x, y)) lo = std::min(lo, x), hi = std::max(hi, x);
        return hi - lo;
    };
    const int top = cellCentre(0, 0).second, bottom = cellCentre(12, 0).second;
    EXPECT_LT(rowWidth(top) * 1.1, rowWidth(bottom));
}

struct FrontPlace {
    float angle;
    int minX, maxX; // where the front glyph's centre of mass may lie; no red when minX > maxX
};

TEST_F(SceneFrame, FrontGlyphSlidesInFromTheRightAndOutToTheLeft) {
    makeGlyphLists(1);
    const FrontPlace cases[] = {
        {0.0f, 1, 0},                             // 9 units right: out of view
        {20.0f, kWidth * 5 / 8, kWidth},          // one unit right of its place
        {360.0f, kWidth * 3 / 8, kWidth * 5 / 8}, // in its place, edge-on
        {700.0f, 0, kWidth * 3 / 8},              // one unit left
        {std::nextafter(720.0f, 0.0f), 1, 0},     // nearly 9 units left: gone
    };
    for (const FrontPlace& c : cases) {
        SCOPED_TRACE(c.angle);
        const Image& img = render(state(c.angle, 1, 0));
        long n = 0, sx = 0, sy = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (img.red(x, y)) ++n, sx += x, sy += y;
        if (c.minX > c.maxX) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_GT(n, 1000);
        EXPECT_GE(sx / n, c.minX);
        EXPECT_LE(sx / n, c.maxX);
        // Its place is just below the centre of the view.
        EXPECT_NEAR(double(sy) / n, kHeight / 2.0, kHeight / 8.0);
    }
}

TEST_F(SceneFrame, FrontPairIsTheGlyphAndItsHalfTurn) {
    makeGlyphLists(1);
    // At 90 the glyph faces the viewer; its half-turned copy reaches to the
    // other side of the spin axis, so two slabs of the same size show with a
    // gap between them.
    const std::vector<Blob> pair = blobsOf(render(state(90.0f, 1, 0)), kRed);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_NEAR(double(pair[0].pixels.size()) / double(pair[1].pixels.size()), 1.0, 0.35);
}

TEST_F(SceneFrame, WallSwaysWithThePhase) {
    makeGlyphLists(17);
    // One full row. At 60 the wall is turned 15 degrees about its own
    // vertical axis, bringing its left end nearer, so that end looks larger;
    // at 660 it is turned back by as much and the right end is the nearer.
    const Image& still = render(state(0.0f, 17, 300));
    const Image& left = render(state(60.0f, 17, 300));
    const Image& right = render(state(660.0f, 17, 300));
    std::size_t moved = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            moved += still.green(x, y) != left.green(x, y);
    EXPECT_GT(moved, litPixels(still) / 2);

    // Size of the left end's glyph over the right end's.
    const auto endRatio = [](const Image& img) {
        const std::vector<Blob> blobs = wallBlobsLeftToRight(img);
        EXPECT_EQ(blobs.size(), 17u);
        return double(blobs.front().pixels.size()) / double(blobs.back().pixels.size());
    };
    EXPECT_NEAR(endRatio(still), 1.0, 0.05);
    EXPECT_GT(endRatio(left), 1.2);
    EXPECT_LT(endRatio(right), 1 / 1.2);
}

TEST_F(SceneFrame, SelectedWallGlyphBobsAloneAndComesBack) {
    makeGlyphLists(5);
    // At 22.5 cell (0, 2) is at the peak of its bob, 1.8 units nearer; with
    // the selected glyph past the wall nothing bobs.
    const std::vector<Blob> rest = wallBlobsLeftToRight(render(state(22.5f, 5, 300)));
    const Image& bob = render(state(22.5f, 5, 2));
    const std::vector<Blob> bobbed = wallBlobsLeftToRight(bob);
    ASSERT_EQ(rest.size(), 5u);
    ASSERT_EQ(bobbed.size(), 5u);
    EXPECT_GT(double(bobbed[2].pixels.size()) / double(rest[2].pixels.size()), 1.1);
    // Every other cell, the ones after it included, is where it was at rest.
    for (int c : {0, 1, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "cell " << c);
        EXPECT_NEAR(double(bobbed[c].pixels.size()) / double(rest[c].pixels.size()), 1.0, 0.01);
        std::size_t kept = 0;
        for (int p : rest[c].pixels)
            kept += bob.green(p % kWidth, p / kWidth);
        EXPECT_GE(double(kept), 0.99 * double(rest[c].pixels.size()));
    }
}

// The wall's pose as plain numbers (wallPointToEye, which the fineness and
// the back-cap check rest on) is where the frame's own GL calls put each
// cell: lists that each draw one point at their back cap's origin, caught in
// feedback mode, land where the numbers project, swayed and bobbing.
TEST_F(SceneFrame, WallPoseNumbersPlaceEveryCellWhereTheFrameDoes) {
    lists_ = scene::kWallCells;
    for (int k = 0; k < lists_; ++k) {
        glNewList(kFirstList + k, GL_COMPILE);
        glBegin(GL_POINTS);
        glVertex3f(0, 0, -0.2f);
        glEnd();
        glTranslatef(1, 0, 0);
        glEndList();
    }
    GLdouble proj[16];
    GLint view[4];
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, view);
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (float angle : {22.5f, 180.0f, 540.0f, 600.3f}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        const std::int32_t selected = 3 * scene::kWallColumns + 7;
        std::vector<GLfloat> feedback(8 * scene::kWallCells);
        glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
        glRenderMode(GL_FEEDBACK);
        glLoadIdentity();
        scene::DrawGlyphGrid(state(angle, scene::kWallCells, selected));
        const GLint values = glRenderMode(GL_RENDER);
        std::vector<std::array<double, 2>> drawn;
        for (GLint i = 0; i + 3 < values; i += 4) {
            ASSERT_EQ(feedback[i], GLfloat(GL_POINT_TOKEN));
            drawn.push_back({feedback[i + 1], feedback[i + 2]});
        }
        // Points outside the view are clipped away: match the ones inside.
        std::size_t matched = 0, inside = 0;
        const float sway = scene::wallSwayDegrees(angle);
        for (int r = 0; r < scene::kWallRows; ++r)
            for (int c = 0; c < scene::kWallColumns; ++c) {
                const int i = r * scene::kWallColumns + c;
                const double bob = i == selected ? scene::wallBob(r, c, angle) : 0.0;
                const scene::Point3 eye =
                    scene::wallPointToEye(sway, {double(c), scene::kWallRowStep * r, -0.2 + bob});
                GLdouble wx, wy, wz;
                gluProject(eye[0], eye[1], eye[2], identity, proj, view, &wx, &wy, &wz);
                if (wx < 0 || wy < 0 || wx > kWidth || wy > kHeight) continue;
                ++inside;
                for (const auto& d : drawn)
                    if (std::abs(d[0] - wx) < 0.05 && std::abs(d[1] - wy) < 0.05) {
                        ++matched;
                        break;
                    }
            }
        EXPECT_GT(inside, 100u);
        EXPECT_EQ(matched, inside);
        EXPECT_EQ(drawn.size(), inside);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneFrame, GlyphGridLeavesTheMatrixAsItFoundIt) {
    makeGlyphLists(40);
    glLoadMatrixf(kJunk);
    scene::DrawGlyphGrid(state(123.4f, 40, 20));
    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(std::equal(after, after + 16, kJunk));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
