// The picture the program's glyph solids give, against plain reference solids
// at one design unit of fineness, drawn with no culling as single triangle
// lists: the same frame, in real Mesa GL, at fixed animation states, in the
// default window and maximised on a 1920 x 1080 screen. Wall solids as coarse
// as the window allows, without back caps, and culled back faces may move a
// few edge pixels; the picture must stay the same to the eye, the nearest
// wall glyphs included.
//
// Set VASTREME_KEEP_FRAMES=1 to keep both pictures of each state as PPMs.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_lists.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"
#include "scene/animation_clock.h"
#include "scene/fineness.h"
#include "scene/frame.h"
#include "scene/poses.h"
#include "tests/fixtures/fixtures.h"
#include "tests/gl_test_context.h"

namespace {

constexpr int kWidth = 524; // the window's outer size
constexpr int kHeight = 462;

// The reference: one list per code holding its whole solid at one design
// unit, as plain indexed triangles, then the advance.
void compileReference(const glyphs::Typeface& typeface, std::span<const std::uint16_t> codes) {
    glyphs::GlyphMeshBuilder builder(typeface);
    glyphs::GbkDecoder decoder;
    const double oneUnit = 1.0 / builder.unitsPerEm();
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const glyphs::GlyphMesh mesh = builder.build(
            builder.glyphIndex(decoder.decode(codes[k])), oneUnit, glyphs::Back::capped,
            glyphs::CapShape::reshaped, glyphs::OutlinePoints::asFlattened);
        glNewList(glyphs::GlyphListBase + static_cast<GLuint>(k), GL_COMPILE);
        if (!mesh.indices.empty()) {
            glInterleavedArrays(GL_N3F_V3F, 0, mesh.vertices.data());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                           mesh.indices.data());
        }
        glTranslatef(mesh.advance, 0, 0);
        glEndList();
    }
    glPopClientAttrib();
}

struct Frames {
    std::vector<std::uint8_t> whole; // wall and front glyph
    std::vector<std::uint8_t> front; // the front glyph alone
};

// The frame as the window draws it: its projection, its fixed state.
Frames drawFrames(GlTestContext& gl, const scene::FrameState& state) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(scene::kFieldOfViewDegrees, double(gl.width()) / gl.height(), scene::kNearPlane,
                   scene::kFarPlane);
    glViewport(0, 0, gl.width(), gl.height());
    glMatrixMode(GL_MODELVIEW);
    Frames frames;
    scene::drawFrame(state);
    frames.whole = gl.readRgb();
    scene::FrameState frontOnly = state;
    frontOnly.glyphCount = 0; // the wall draws nothing; the front glyph still does
    scene::drawFrame(frontOnly);
    frames.front = gl.readRgb();
    return frames;
}

// A query's count over draw(); nothing when the context lacks the query.
// target: a pipeline-statistics target, or GL_SAMPLES_PASSED.
template <typename Draw> std::optional<std::uint64_t> queryCount(GLenum target, Draw draw) {
    constexpr GLenum kQueryResult = 0x8866, kSamplesPassed = 0x8914;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (target != kSamplesPassed &&
        (!extensions ||
         (" " + std::string(extensions) + " ").find(" GL_ARB_pipeline_statistics_query ") ==
             std::string::npos))
        return std::nullopt;
    using GenQueries = void (*)(GLsizei, GLuint*);
    using BeginQuery = void (*)(GLenum, GLuint);
    using EndQuery = void (*)(GLenum);
    using GetResult = void (*)(GLuint, GLenum, std::uint64_t*);
    const auto gen = reinterpret_cast<GenQueries>(SDL_GL_GetProcAddress("glGenQueries"));
    const auto begin = reinterpret_cast<BeginQuery>(SDL_GL_GetProcAddress("glBeginQuery"));
    const auto end = reinterpret_cast<EndQuery>(SDL_GL_GetProcAddress("glEndQuery"));
    const auto result = reinterpret_cast<GetResult>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
    const auto remove = reinterpret_cast<void (*)(GLsizei, const GLuint*)>(
        SDL_GL_GetProcAddress("glDeleteQueries"));
    if (!gen || !begin || !end || !result || !remove) return std::nullopt;
    GLuint query = 0;
    gen(1, &query);
    begin(target, query);
    draw();
    end(target);
    std::uint64_t runs = 0;
    result(query, kQueryResult, &runs);
    remove(1, &query);
    return runs;
}

// How many pixel slots Mesa's fragment stage ran on while draw() drew.
template <typename Draw> std::optional<std::uint64_t> fragmentRuns(Draw draw) {
    return queryCount(0x82F4, draw); // fragment shader invocations
}

// How many fragments passed the depth test while draw() drew.
template <typename Draw> std::optional<std::uint64_t> samplesPassed(Draw draw) {
    return queryCount(0x8914, draw);
}

bool covered(const std::vector<std::uint8_t>& rgb, std::size_t i) {
    return rgb[i] || rgb[i + 1] || rgb[i + 2];
}

// Whether pixel i of a and pixel j of b (byte offsets) differ to the eye.
bool differs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t i,
             std::size_t j) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(int(a[i + c]) - int(b[j + c])) > 16) return true;
    return false;
}

bool differs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
             std::size_t i) {
    return differs(a, b, i, i);
}

struct PictureCase {
    const char* name;
    float angle;
    std::int32_t selected;
    int width = kWidth;
    int height = kHeight;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

const PictureCase kCases[] = {
    {"PickOnTheWallMidSpin", 250.0f, 40},      // the pick bobs in the wall
    {"PickBeyondTheWallRocking", 555.5f, 300}, // a pick the wall does not show
    {"SlidingInNearlyEdgeOn", 25.0f, 130},     // front glyph arriving, turned away
    // Maximised: the wall swayed nearly fully each way (29 degrees), its bottom
    // corner cells nearest, the front glyph a third of the way from edge-on.
    {"MaximisedSwayedLeftEndNear", 150.0f, 40, 1920, 1080},
    {"MaximisedSwayedRightEndNear", 570.0f, 300, 1920, 1080},
    {"MaximisedMidSpin", 250.0f, 40, 1920, 1080},
};

// The nearest wall cells on screen at a sway: the bottom third of the
// picture, on the side the wall's near end is (left for a positive sway).
bool nearCorner(const PictureCase& c, std::size_t pixel) {
    const int x = static_cast<int>(pixel % c.width), y = static_cast<int>(pixel / c.width);
    if (y < 2 * c.height / 3) return false;
    return scene::wallSwayDegrees(c.angle) > 0 ? x < c.width / 3 : x >= 2 * c.width / 3;
}

class ScenePicture : public testing::TestWithParam<PictureCase> {};

} // namespace

namespace {

// The frame a case shows: its phase and pick, the colours the clock gives
// that phase.
scene::FrameState stateOf(const PictureCase& c, std::size_t glyphCount) {
    scene::FrameState state;
    state.angle = c.angle;
    const scene::Rgb front = scene::frontColorAt(c.angle), grid = scene::gridColorAt(c.angle);
    std::copy_n(&front.r, 3, state.frontColor);
    std::copy_n(&grid.r, 3, state.gridColor);
    state.selectedGlyph = c.selected;
    state.glyphCount = static_cast<std::int32_t>(glyphCount);
    return state;
}

} // namespace

TEST_P(ScenePicture, MatchesOneUnitSolidsWithinAFewEdgePixels) {
    const PictureCase& c = GetParam();
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    ASSERT_GT(sample.codes.size(), 300u);
    const glyphs::Typeface typeface = fixtures::programFace();
    const scene::FrameState state = stateOf(c, sample.codes.size());

    GlTestContext gl(c.width, c.height);
    compileReference(typeface, sample.codes.span());
    const Frames reference = drawFrames(gl, state);
    glDeleteLists(glyphs::GlyphListBase, static_cast<GLsizei>(sample.codes.size()));

    // The wall flattened as finely as the window needs, every cell alike and
    // every point kept: the fineness the window asks for, against the
    // reference. What cell-by-cell fineness and simplification change from
    // this picture is bounded apart (CellByCellSimplifiedSolids... below).
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(
        typeface, sample.codes, glyphs::GlyphListBase, 221,
        scene::wallToleranceEm(c.width, c.height), scene::kFrontToleranceEm,
        glyphs::CapShape::reshaped, glyphs::OutlinePoints::asFlattened);
    lists.showInFront(static_cast<std::size_t>(c.selected));
    const Frames program = drawFrames(gl, state);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::size_t wall = 0, wallDiffer = 0, frontCovered = 0, frontDiffer = 0;
    std::size_t near = 0, nearDiffer = 0;
    for (std::size_t i = 0; i < reference.whole.size(); i += 3) {
        const bool isFront = covered(reference.front, i) || covered(program.front, i);
        const bool any = covered(reference.whole, i) || covered(program.whole, i);
        if (!any) continue;
        const bool d = differs(reference.whole, program.whole, i);
        if (isFront) {
            ++frontCovered;
            frontDiffer += d;
        } else {
            ++wall;
            wallDiffer += d;
            if (nearCorner(c, i / 3)) {
                ++near;
                nearDiffer += d;
            }
        }
    }
    const double wallShare = double(wallDiffer) / double(wall);
    const double frontShare = double(frontDiffer) / double(frontCovered);
    const double nearShare = near ? double(nearDiffer) / double(near) : 0.0;
    std::printf("%s: wall %zu of %zu covered pixels differ (%.2f%%), its near corner %zu of %zu "
                "(%.2f%%), front glyph %zu of %zu (%.2f%%)\n",
                c.name, wallDiffer, wall, 100 * wallShare, nearDiffer, near, 100 * nearShare,
                frontDiffer, frontCovered, 100 * frontShare);
    EXPECT_GT(wall, 20000u) << "the wall is missing";
    EXPECT_GT(frontCovered, 2000u) << "the front glyph is missing";
    EXPECT_LE(wallShare, 0.06);
    EXPECT_LE(nearShare, 0.06) << "the nearest wall glyphs show their facets";
    EXPECT_LE(frontShare, 0.01);
    if (c.width > kWidth) {
        EXPECT_GT(near, 20000u) << "the near corner's cells are out of view";
    }

    if (std::getenv("VASTREME_KEEP_FRAMES") || HasFailure()) {
        const std::string stem = testing::TempDir() + "picture_" + c.name;
        GlTestContext::savePpm((stem + "_reference.ppm").c_str(), reference.whole, c.width,
                               c.height);
        GlTestContext::savePpm((stem + "_program.ppm").c_str(), program.whole, c.width, c.height);
        std::printf("pictures kept as %s_*.ppm\n", stem.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(States, ScenePicture, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each wall cell built as coarsely as it is seen and every outline simplified
// within its tolerance, against the wall at one tolerance for every cell with
// every flattened point kept (as the program built it before): the same
// picture but at its edges. Few of the lit pixels differ, about as many
// fragments pass the depth test (no stroke lost, none grown), and the
// differing pixels lie within one pixel of an edge of the uniform picture,
// but for a few in the maximised frame: small side faces of the far rows,
// seen nearly edge-on, that a coarser outline turns into view or out of it
// whole (a few pixels each, at most 0.06% of the lit pixels here).
TEST_P(ScenePicture, CellByCellSimplifiedSolidsKeepThePictureButForEdgePixels) {
    const PictureCase& c = GetParam();
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    const glyphs::Typeface typeface = fixtures::programFace();
    const scene::FrameState state = stateOf(c, sample.codes.size());

    GlTestContext gl(c.width, c.height);
    std::vector<std::uint8_t>
        frames[2]; // uniform and every point, then cell by cell and simplified
    std::optional<std::uint64_t> passed[2];
    for (int k = 0; k < 2; ++k) {
        glyphs::GlyphLists lists =
            k == 0 ? glyphs::compileGlyphLists(
                         typeface, sample.codes, glyphs::GlyphListBase, scene::kWallCells,
                         scene::wallToleranceEm(c.width, c.height), scene::kFrontToleranceEm,
                         glyphs::CapShape::reshaped, glyphs::OutlinePoints::asFlattened)
                   : glyphs::compileGlyphLists(typeface, sample.codes, glyphs::GlyphListBase,
                                               scene::wallCellTolerancesEm(c.width, c.height),
                                               scene::kFrontToleranceEm);
        lists.showInFront(static_cast<std::size_t>(c.selected));
        frames[k] = drawFrames(gl, state).whole;
        passed[k] = samplesPassed([&] { scene::drawFrame(state); });
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    ASSERT_TRUE(passed[0] && passed[1]);
    const std::vector<std::uint8_t>& before = frames[0];
    const std::vector<std::uint8_t>& after = frames[1];
    const auto pixel = [&](int x, int y) { return 3 * (std::size_t(y) * c.width + x); };
    // An edge pixel of the uniform picture: a neighbour has another colour.
    const auto atEdge = [&](int x, int y) {
        for (int ny = std::max(0, y - 1); ny <= std::min(c.height - 1, y + 1); ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(c.width - 1, x + 1); ++nx)
                if (differs(before, before, pixel(x, y), pixel(nx, ny))) return true;
        return false;
    };
    // Pixels from (x, y) to the nearest edge pixel, up to `most` + 1.
    const auto edgeDistance = [&](int x, int y, int most) {
        for (int d = 0; d <= most; ++d)
            for (int ny = std::max(0, y - d); ny <= std::min(c.height - 1, y + d); ++ny)
                for (int nx = std::max(0, x - d); nx <= std::min(c.width - 1, x + d); ++nx)
                    if (std::max(std::abs(nx - x), std::abs(ny - y)) == d && atEdge(nx, ny))
                        return d;
        return most + 1;
    };
    std::size_t lit = 0, differing = 0, farFromEdges = 0;
    int farthest = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const std::size_t i = pixel(x, y);
            if (!covered(before, i) && !covered(after, i)) continue;
            ++lit;
            if (!differs(before, after, i)) continue;
            ++differing;
            const int d = edgeDistance(x, y, 4);
            farthest = std::max(farthest, d);
            farFromEdges += d > 1;
        }
    const double share = double(differing) / double(lit);
    const double passedRatio = double(*passed[1]) / double(*passed[0]);
    std::printf("%s: %zu of %zu lit pixels differ (%.2f%%), the farthest %d pixel(s) from an edge "
                "of the uniform picture, %zu more than one; samples passing the depth test "
                "%llu -> %llu (%.4fx)\n",
                c.name, differing, lit, 100 * share, farthest, farFromEdges,
                static_cast<unsigned long long>(*passed[0]),
                static_cast<unsigned long long>(*passed[1]), passedRatio);
    EXPECT_GT(lit, 30000u) << "the picture is missing";
    EXPECT_LE(double(farFromEdges) / double(lit), 0.001)
        << "pixels differ away from the picture's edges";
    if (c.width == kWidth) {
        EXPECT_EQ(farFromEdges, 0u) << "pixels differ away from the picture's edges";
    }
    EXPECT_LE(share, 0.02);
    EXPECT_NEAR(passedRatio, 1.0, 0.03);
    if (std::getenv("VASTREME_KEEP_FRAMES") || HasFailure()) {
        const std::string stem = testing::TempDir() + "cells_" + c.name;
        GlTestContext::savePpm((stem + "_uniform.ppm").c_str(), before, c.width, c.height);
        GlTestContext::savePpm((stem + "_cells.ppm").c_str(), after, c.width, c.height);
        std::printf("pictures kept as %s_*.ppm\n", stem.c_str());
    }
}

// Wall solids without the sides each cell never shows draw the very same
// frames, at the case's phase and at the sway's extremes and middle, for
// fewer triangles: those sides face away from the eye at every sway, so
// culling dropped them anyway.
TEST_P(ScenePicture, SidesNeverFacingTheEyeLeftOutChangeNoPixel) {
    const PictureCase& c = GetParam();
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    const glyphs::Typeface typeface = fixtures::programFace();
    const std::vector<glyphs::HiddenSides> hidden = scene::wallHiddenSides();
    const std::vector<double> cells = scene::wallCellTolerancesEm(c.width, c.height);

    GlTestContext gl(c.width, c.height);
    const float angles[] = {c.angle, 180.0f, 360.0f, 540.0f, 0.0f}; // the sway at 30, 0, -30, 0
    std::vector<std::vector<std::uint8_t>> frames[2];
    std::optional<std::uint64_t> triangles[2];
    for (int k = 0; k < 2; ++k) {
        glyphs::GlyphLists lists = glyphs::compileGlyphLists(
            typeface, sample.codes, glyphs::GlyphListBase, cells, scene::kFrontToleranceEm,
            glyphs::CapShape::reshaped, glyphs::OutlinePoints::simplified,
            k == 0 ? std::span<const glyphs::HiddenSides>{} : hidden);
        lists.showInFront(static_cast<std::size_t>(c.selected));
        for (float angle : angles) {
            PictureCase at = c;
            at.angle = angle;
            frames[k].push_back(drawFrames(gl, stateOf(at, sample.codes.size())).whole);
        }
        triangles[k] = queryCount(0x82EF, [&] { // primitives submitted
            scene::drawFrame(stateOf(c, sample.codes.size()));
        });
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    for (std::size_t i = 0; i < std::size(angles); ++i) {
        std::size_t differing = 0;
        for (std::size_t p = 0; p < frames[0][i].size(); p += 3)
            differing += !std::equal(&frames[0][i][p], &frames[0][i][p] + 3, &frames[1][i][p]);
        EXPECT_EQ(differing, 0u) << "at phase " << angles[i];
    }
    ASSERT_TRUE(triangles[0] && triangles[1]) << "Mesa here cannot count primitives";
    std::printf("%s: %llu triangles a frame with every side, %llu without the hidden ones\n",
                c.name, static_cast<unsigned long long>(*triangles[0]),
                static_cast<unsigned long long>(*triangles[1]));
    EXPECT_LT(double(*triangles[1]), 0.9 * double(*triangles[0]));
}

// The caps reshaped toward fat triangles cover exactly what the tessellator's
// slivers covered, with the same flat normal and so the same colour: the
// frame is the same but for pixels where the depth of two nearly touching
// surfaces rounds the other way across a different triangle. And the
// rasteriser does less for it: fewer pixel slots shaded.
TEST_P(ScenePicture, ReshapedCapsDrawTheTessellatorsPixels) {
    const PictureCase& c = GetParam();
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    const glyphs::Typeface typeface = fixtures::programFace();
    const scene::FrameState state = stateOf(c, sample.codes.size());

    GlTestContext gl(c.width, c.height);
    std::vector<std::uint8_t> frames[2];
    std::optional<std::uint64_t> runs[2];
    const glyphs::CapShape shapes[2] = {glyphs::CapShape::asTessellated,
                                        glyphs::CapShape::reshaped};
    for (int k = 0; k < 2; ++k) {
        glyphs::GlyphLists lists = glyphs::compileGlyphLists(
            typeface, sample.codes, glyphs::GlyphListBase, 221,
            scene::wallToleranceEm(c.width, c.height), scene::kFrontToleranceEm, shapes[k]);
        lists.showInFront(static_cast<std::size_t>(c.selected));
        frames[k] = drawFrames(gl, state).whole;
        runs[k] = fragmentRuns([&] { scene::drawFrame(state); });
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    ASSERT_TRUE(runs[0] && runs[1]) << "Mesa here cannot count fragment runs";
    std::printf("%s: fragment stage ran on %llu pixel slots with the tessellator's caps, %llu "
                "reshaped (%.3fx)\n",
                c.name, static_cast<unsigned long long>(*runs[0]),
                static_cast<unsigned long long>(*runs[1]), double(*runs[1]) / double(*runs[0]));
    EXPECT_LT(*runs[1], *runs[0]) << "the reshaped caps cost the rasteriser no less";
    std::size_t lit = 0, differing = 0;
    for (std::size_t i = 0; i < frames[0].size(); i += 3) {
        lit += covered(frames[0], i) || covered(frames[1], i);
        differing += !std::equal(&frames[0][i], &frames[0][i] + 3, &frames[1][i]);
    }
    std::printf("%s: %zu of %zu lit pixels differ between the tessellator's caps and the "
                "reshaped ones\n",
                c.name, differing, lit);
    EXPECT_GT(lit, 30000u) << "the picture is missing";
    EXPECT_LE(differing, 12u);
    if (std::getenv("VASTREME_KEEP_FRAMES") || HasFailure()) {
        const std::string stem = testing::TempDir() + "caps_" + c.name;
        GlTestContext::savePpm((stem + "_tessellated.ppm").c_str(), frames[0], c.width, c.height);
        GlTestContext::savePpm((stem + "_reshaped.ppm").c_str(), frames[1], c.width, c.height);
        std::printf("pictures kept as %s_*.ppm\n", stem.c_str());
    }
}

// On a desktop scaled by 2 the window is twice as large and the projection
// follows it, so the frame is the same picture at twice the pixels: halved
// again (each 2 x 2 block averaged), it differs from the frame at scale 1
// only where an edge runs through a pixel.
TEST(ScenePicture, AtTwiceTheScaleTheSamePictureWithFinerEdges) {
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    const glyphs::Typeface typeface = fixtures::programFace();
    scene::FrameState state;
    state.angle = 250.0f;
    const scene::Rgb front = scene::frontColorAt(state.angle),
                     grid = scene::gridColorAt(state.angle);
    std::copy_n(&front.r, 3, state.frontColor);
    std::copy_n(&grid.r, 3, state.gridColor);
    state.selectedGlyph = 40;
    state.glyphCount = static_cast<std::int32_t>(sample.codes.size());

    std::vector<std::uint8_t> frames[2];
    for (int scale : {1, 2}) {
        GlTestContext gl(kWidth * scale, kHeight * scale);
        glyphs::GlyphLists lists = glyphs::compileGlyphLists(
            typeface, sample.codes, glyphs::GlyphListBase, 221,
            scene::wallToleranceEm(kWidth * scale, kHeight * scale), scene::kFrontToleranceEm);
        lists.showInFront(static_cast<std::size_t>(state.selectedGlyph));
        frames[scale - 1] = drawFrames(gl, state).whole;
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    const std::vector<std::uint8_t>& one = frames[0];
    const std::vector<std::uint8_t>& two = frames[1];
    std::vector<std::uint8_t> halved(one.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += two[(std::size_t(2 * y + dy) * (2 * kWidth) + 2 * x + dx) * 3 + c];
                halved[(std::size_t(y) * kWidth + x) * 3 + c] = static_cast<std::uint8_t>(sum / 4);
            }
    // Largest channel difference between pixel i of a and pixel j of b.
    const auto distance = [](const std::vector<std::uint8_t>& a, std::size_t i,
                             const std::vector<std::uint8_t>& b, std::size_t j) {
        int most = 0;
        for (std::size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(a[3 * i + c]) - int(b[3 * j + c])));
        return most;
    };
    // An edge pixel of the frame at scale 1: a neighbour has another colour.
    const auto atEdge = [&](int x, int y) {
        for (int ny = std::max(0, y - 1); ny <= std::min(kHeight - 1, y + 1); ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(kWidth - 1, x + 1); ++nx)
                if (distance(one, std::size_t(y) * kWidth + x, one, std::size_t(ny) * kWidth + nx) >
                    16)
                    return true;
        return false;
    };
    std::size_t lit = 0, differing = 0, awayFromEdges = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = std::size_t(y) * kWidth + x;
            if (!covered(one, 3 * i) && !covered(halved, 3 * i)) continue;
            ++lit;
            if (distance(one, i, halved, i) <= 16) continue;
            ++differing;
            awayFromEdges += !atEdge(x, y);
        }
    std::printf("scale 2 halved against scale 1: %zu of %zu lit pixels differ (%.2f%%), %zu of "
                "them away from edges\n",
                differing, lit, 100.0 * double(differing) / double(lit), awayFromEdges);
    EXPECT_GT(lit, 30000u) << "the picture is missing";
    // The wall's glyphs are some 28 pixels wide, so edges are a large share
    // of it (about 28% of lit pixels differ here, nearly all on edges).
    EXPECT_LE(double(differing) / double(lit), 0.35);
    EXPECT_LE(double(awayFromEdges) / double(lit), 0.001) << "differences inside surfaces";
    if (std::getenv("VASTREME_KEEP_FRAMES") || HasFailure()) {
        const std::string stem = testing::TempDir() + "picture_scaled";
        GlTestContext::savePpm((stem + "_1.ppm").c_str(), one, kWidth, kHeight);
        GlTestContext::savePpm((stem + "_2.ppm").c_str(), two, 2 * kWidth, 2 * kHeight);
        GlTestContext::savePpm((stem + "_2_halved.ppm").c_str(), halved, kWidth, kHeight);
        std::printf("pictures kept as %s_*.ppm\n", stem.c_str());
    }
}
