// Glyph lists compiled in a real Mesa context: one list per code that draws
// its glyph and advances, repeated codes drawing alike through a shared
// solid, memory that stays level pick after pick, and a lit row of glyphs
// saved for looking at.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_lists.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"
#include "scene/fineness.h"
#include "tests/fixtures/fixtures.h"
#include "tests/gl_test_context.h"

namespace {

std::size_t litPixels(const std::vector<std::uint8_t>& rgb) {
    std::size_t lit = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        lit += rgb[i] > 0;
    return lit;
}

} // namespace

TEST(GlyphLists, EachCodeOfTheSampleGetsAListThatDrawsAndAdvancesOneEm) {
    GlTestContext gl(64, 64);
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    ASSERT_GE(sample.codes.size(), 300u);
    const std::vector<std::uint16_t> codes(sample.codes.begin(), sample.codes.begin() + 300);
    glyphs::GlyphLists lists =
        glyphs::compileGlyphLists(fixtures::programFace(), codes, glyphs::GlyphListBase,
                                  codes.size(), glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    EXPECT_FALSE(glIsList(glyphs::GlyphListBase - 1));
    for (GLuint k = 0; k < 300; ++k) {
        const GLuint list = glyphs::GlyphListBase + k;
        ASSERT_TRUE(glIsList(list)) << list;
        EXPECT_GT(litPixels(fixtures::drawAlone(list, gl.width())), 50u)
            << "list " << list << " draws nothing";
        const auto advance = fixtures::translationAfter(list);
        EXPECT_NEAR(advance[0], 1.0f, 0.01f) << "list " << list << " advance";
        EXPECT_EQ(advance[1], 0.0f);
        EXPECT_EQ(advance[2], 0.0f);
    }
}

TEST(GlyphLists, RepeatedCodesDrawAlikeThroughSharedSolids) {
    GlTestContext gl(64, 64);
    // 口 回 口 CR-LF 口 回, then 丂 (8140), a GBK character outside GB2312 that
    // the pinned Song face lacks: both share the empty missing glyph.
    const std::vector<std::uint16_t> codes = {0xBFDA, 0xBBD8, 0xBFDA, 0x0D0A,
                                              0xBFDA, 0xBBD8, 0x8140};
    {
        glyphs::GbkDecoder decoder;
        const char32_t kao = decoder.decode(0x8140);
        ASSERT_EQ(kao, U'\u4E02');
        ASSERT_EQ(glyphs::GlyphMeshBuilder(fixtures::programFace()).glyphIndex(kao), 0u)
            << "the face has 丂: pick a character it lacks";
    }
    glyphs::GlyphLists lists =
        glyphs::compileGlyphLists(fixtures::programFace(), codes, 500, codes.size(),
                                  glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::vector<std::vector<std::uint8_t>> images;
    std::vector<float> advances;
    for (GLuint k = 0; k < std::size(codes); ++k) {
        images.push_back(fixtures::drawAlone(500 + k, gl.width()));
        advances.push_back(fixtures::translationAfter(500 + k)[0]);
    }
    EXPECT_GT(litPixels(images[0]), 100u);
    EXPECT_GT(litPixels(images[1]), 100u);
    EXPECT_EQ(images[0], images[2]);
    EXPECT_EQ(images[0], images[4]);
    EXPECT_EQ(images[1], images[5]);
    EXPECT_NE(images[0], images[1]);
    EXPECT_EQ(litPixels(images[3]), 0u) << "CR LF is an empty cell";
    EXPECT_EQ(litPixels(images[6]), 0u) << "a character the face lacks is an empty cell";
    for (float advance : advances)
        EXPECT_NEAR(advance, 1.0f, 0.01f);
    EXPECT_EQ(advances[3], 1.0f);
    EXPECT_EQ(advances[6], 1.0f);
}

TEST(GlyphLists, ListsBeyondTheFirstAreMadeWhenFirstAskedForAndDrawLikeTheOthers) {
    GlTestContext gl(64, 64);
    // 口 回 CR-LF, four times over, with only the first five lists made at once.
    std::vector<std::uint16_t> codes;
    for (int i = 0; i < 4; ++i)
        codes.insert(codes.end(), {0xBFDA, 0xBBD8, 0x0D0A});
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(
        fixtures::programFace(), codes, 500, 5, glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    ASSERT_EQ(lists.size(), codes.size());
    EXPECT_EQ(lists.solidCount(), 3u);
    for (GLuint k = 0; k < codes.size(); ++k) {
        EXPECT_EQ(bool(glIsList(500 + k)), k < 5) << k;
        EXPECT_EQ(lists.isReady(k), k < 5) << k;
    }
    for (std::size_t k = 0; k < codes.size(); ++k)
        EXPECT_GE(lists.solidName(k), 500 + codes.size())
            << "solid of " << k << " in the code range";

    // Out of order, twice over, and past the end: each late list is made once,
    // and calls the solid its glyph already has.
    for (std::size_t k : {11u, 7u, 11u, 12u, 100u, 9u, 5u, 6u, 8u, 10u})
        lists.ensureList(k);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(lists.solidCount(), 3u);
    for (GLuint k = 5; k < codes.size(); ++k) {
        ASSERT_TRUE(glIsList(500 + k)) << k;
        EXPECT_TRUE(lists.isReady(k));
        EXPECT_EQ(lists.solidName(k), lists.solidName(k % 3)) << k;
        EXPECT_EQ(fixtures::drawAlone(500 + k, gl.width()),
                  fixtures::drawAlone(500 + k % 3, gl.width()))
            << "list " << 500 + k;
        EXPECT_NEAR(fixtures::translationAfter(500 + k)[0], 1.0f, 0.01f)
            << "list " << 500 + k << " advance";
    }
    EXPECT_GT(litPixels(fixtures::drawAlone(500 + 10, gl.width())), 100u);
}

namespace {

// Pixels lit in one image and not the other, over those lit in either.
double mismatch(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t either = 0, differ = 0;
    for (std::size_t i = 0; i < a.size(); i += 3) {
        either += a[i] > 0 || b[i] > 0;
        differ += (a[i] > 0) != (b[i] > 0);
    }
    return either ? double(differ) / double(either) : 0;
}

} // namespace

TEST(GlyphLists, TheFrontGlyphDrawsAFineSolidAndHandsItOnAtTheNextPick) {
    GlTestContext gl(128, 128);
    // 口 回 on the wall; 大 never is.
    const std::vector<std::uint16_t> codes = {0xBFDA, 0xBBD8, 0xB4F3};
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(
        fixtures::programFace(), codes, 500, 2, glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    EXPECT_EQ(lists.front(), codes.size()) << "nothing in front yet";
    ASSERT_FALSE(glIsList(500 + 2));

    lists.showInFront(2);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(lists.front(), 2u);
    EXPECT_TRUE(lists.isReady(2));
    EXPECT_TRUE(glIsList(lists.frontSolidName()));
    EXPECT_EQ(lists.solidCount(), 2u) << "the fine solid is no wall solid";
    const std::vector<std::uint8_t> fineDa = fixtures::drawAlone(500 + 2, gl.width());
    EXPECT_NEAR(fixtures::translationAfter(500 + 2)[0], 1.0f, 0.01f)
        << "the front list still advances";
    EXPECT_GT(litPixels(fineDa), 500u);

    // 口 takes its place: 大's list goes until asked for again, then draws
    // its wall solid, which is the same glyph a little coarser.
    const std::vector<std::uint8_t> wallKou = fixtures::drawAlone(500, gl.width());
    lists.showInFront(0);
    EXPECT_EQ(lists.front(), 0u);
    EXPECT_FALSE(lists.isReady(2));
    EXPECT_FALSE(glIsList(500 + 2));
    EXPECT_LT(mismatch(fixtures::drawAlone(500, gl.width()), wallKou), 0.05)
        << "口 in front is still 口";
    lists.ensureList(2);
    EXPECT_TRUE(glIsList(500 + 2));
    EXPECT_EQ(lists.solidCount(), 3u);
    EXPECT_LT(mismatch(fixtures::drawAlone(500 + 2, gl.width()), fineDa), 0.05);
    EXPECT_GT(mismatch(fixtures::drawAlone(500 + 2, gl.width()), wallKou), 0.2) << "大 is not 口";

    // 回 takes it from 口, whose list goes back to its wall solid at once.
    lists.showInFront(1);
    EXPECT_TRUE(lists.isReady(0));
    EXPECT_EQ(fixtures::drawAlone(500, gl.width()), wallKou);
    lists.showInFront(1); // the same pick again changes nothing
    EXPECT_EQ(lists.front(), 1u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlyphLists, SolidsCullTheirOwnBackFacesAndLeaveCullingAsTheyFoundIt) {
    GlTestContext gl(128, 128);
    const std::vector<std::uint16_t> codes = {0xBBD8}; // 回
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(
        fixtures::programFace(), codes, 500, 1, glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    lists.showInFront(0);
    // Front faces glow red, back faces green; with no depth test, any back
    // face drawn shows, wherever it lies.
    const GLfloat none[] = {0, 0, 0, 1}, red[] = {1, 0, 0, 1}, green[] = {0, 1, 0, 1};
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, none);
    glMaterialfv(GL_FRONT, GL_EMISSION, red);
    glMaterialfv(GL_BACK, GL_EMISSION, green);
    glClearColor(0, 0, 0, 1);
    for (GLuint list : {lists.solidName(0), lists.frontSolidName()}) {
        SCOPED_TRACE(list);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40, 1, 0.5, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(-0.2f, -0.5f, -2.0f);
        glRotatef(35, 0, 1, 0); // sides in view, some facing away
        glCallList(list);
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "culling left on after the solid";
        const std::vector<std::uint8_t> rgb = gl.readRgb();
        std::size_t front = 0, back = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            front += rgb[i] > 128;
            back += rgb[i + 1] > 128;
        }
        EXPECT_GT(front, 500u);
        EXPECT_EQ(back, 0u) << "back faces were drawn";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// Runs `run(warmUp)` past any high-water mark, then `rounds` more calls of
// `run(more)`: resident memory may rise by at most slackKiB over them.
template <class Run>
void expectLevelsOff(Run run, int warmUp, int more, int rounds, std::size_t slackKiB) {
    run(warmUp);
    const std::size_t level = fixtures::residentMemory().nowKiB;
    ASSERT_GT(level, 0u) << "no resident size in /proc/self/status";
    std::size_t highest = level;
    for (int round = 0; round < rounds; ++round) {
        run(more);
        highest = std::max(highest, fixtures::residentMemory().nowKiB);
    }
    EXPECT_LE(highest, level + slackKiB)
        << "resident " << level / 1024 << " MiB after " << warmUp << " runs, " << highest / 1024
        << " MiB over " << rounds * more << " more";
}

} // namespace

TEST(GlyphLists, PickAfterPickMemoryLevelsOff) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's quarantine and shadow memory hide the level";
#endif
    // The program runs for days, a new front glyph every 7.2 s. Each pick
    // compiles a fine solid over the last one and moves lists about; Mesa's
    // list storage may keep a high-water mark, but nothing may pile up.
    GlTestContext gl(64, 64);
    const std::vector<std::uint16_t> block = fixtures::hanziBlock();
    glyphs::GlyphLists lists =
        glyphs::compileGlyphLists(fixtures::programFace(), block, 500, 221,
                                  glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    std::mt19937 random(20261215);
    const auto pick = [&](int times) {
        for (int i = 0; i < times; ++i) {
            // Every other pick on the wall, so lists go back to wall solids
            // as well as away.
            const std::size_t k = i % 2 ? random() % 221 : random() % block.size();
            lists.showInFront(k);
            ASSERT_TRUE(glIsList(500 + static_cast<GLuint>(k)));
        }
        glFinish();
    };
    // A fine solid's list takes some 90 KiB: 1,500 more picks keeping one
    // each would be well over 100 MiB.
    expectLevelsOff(pick, 500, 250, 6, 4 * 1024);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlyphLists, MaximisedAndRestoredAgainAndAgainMemoryLevelsOff) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's quarantine and shadow memory hide the level";
#endif
    // Each change of fineness rebuilds the whole wall. Mesa's list storage
    // keeps the replaced solids' space for a while (about one wall's worth),
    // but a window maximised and restored all day must not pile them up.
    GlTestContext gl(64, 64);
    const glyphs::GlyphCodes sample =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    constexpr double kRestored = 1.0 / 107.63, kMaximised = 1.0 / 256;
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(
        fixtures::programFace(), sample.codes, 1000, 221, kRestored, scene::kFrontToleranceEm);
    const auto resize = [&](int times) {
        for (int i = 0; i < times; ++i) {
            lists.setWallTolerance(i % 2 ? kRestored : kMaximised);
            while (lists.refineWall(std::chrono::steady_clock::now()) > 0) {
            }
        }
        glFinish();
    };
    // One wall at 1/256 em takes some 6 MiB: 16 more kept would be near 100.
    // The slack is one wall: beside other work the allocator's arenas for
    // llvmpipe's threads were seen 3.8 MiB over the level.
    expectLevelsOff(resize, 4, 4, 4, 6 * 1024);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlyphLists, ALitRowShowsSolidShadedGlyphs) {
    constexpr int kWidth = 800, kHeight = 200;
    GlTestContext gl(kWidth, kHeight);
    // 天地玄黄 and 回: lists called one after another, placed by their advances only.
    const std::vector<std::uint16_t> codes = {0xCCEC, 0xB5D8, 0xD0FE, 0xBBC6, 0xBBD8};
    glyphs::GlyphLists lists =
        glyphs::compileGlyphLists(fixtures::programFace(), codes, glyphs::GlyphListBase,
                                  codes.size(), glyphs::kWallToleranceEm, scene::kFrontToleranceEm);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(30, double(kWidth) / kHeight, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[] = {0.3f, 0.6f, 1.0f, 0}; // directional, from the upper front
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    const GLfloat material[] = {0.9f, 0.7f, 0.3f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    glTranslatef(-2.35f, -0.4f, -3.2f);
    glRotatef(20, 0, 1, 0); // turned so the sides show
    glRotatef(-15, 1, 0, 0);
    // Where each em cell of the row lands on screen, for the checks below.
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<int> cellLeft;
    for (int k = 0; k <= 5; ++k) {
        GLdouble x, y, z;
        gluProject(k, 0.4, 0, model, projection, viewport, &x, &y, &z);
        cellLeft.push_back(static_cast<int>(x));
    }
    for (GLuint k = 0; k < std::size(codes); ++k)
        glCallList(glyphs::GlyphListBase + k);
    const std::vector<std::uint8_t> rgb = gl.readRgb();
    const std::string path = testing::TempDir() + "glyph_lists_lit_row.ppm";
    GlTestContext::savePpm(path.c_str(), rgb, kWidth, kHeight);
    std::printf("lit row saved to %s\n", path.c_str());

    // Every em cell holds a glyph, and the shading has many levels: faces
    // and walls facing the light differently, curves blending.
    std::set<int> levels;
    for (int cell = 0; cell < 5; ++cell) {
        std::size_t lit = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = cellLeft[cell]; x < cellLeft[cell + 1]; ++x) {
                const std::uint8_t red = rgb[(std::size_t(y) * kWidth + x) * 3];
                lit += red > 10;
                if (red > 10) levels.insert(red);
            }
        EXPECT_GT(lit, 300u) << "cell " << cell << " is empty";
    }
    EXPECT_GT(levels.size(), 20u);
}

// After a resize the wall's solids are rebuilt at the new fineness a few at
// a time: each list keeps its name and draws the old solid until its glyph's
// turn, then exactly what lists built at that fineness from the start draw.
TEST(GlyphLists, ANewWallFinenessReplacesSolidsOneByOneUnderTheSameNames) {
    GlTestContext gl(128, 128);
    // 口 回 大 口: three glyphs, the first shared by two codes.
    const std::vector<std::uint16_t> codes = {0xBFDA, 0xBBD8, 0xB4F3, 0xBFDA};
    constexpr double kCoarse = 1.0 / 16, kFine = 1.0 / 512;
    constexpr GLuint kFine0 = 200000; // the reference lists' names, clear of the others
    glyphs::GlyphLists reference = glyphs::compileGlyphLists(
        fixtures::programFace(), codes, kFine0, codes.size(), kFine, scene::kFrontToleranceEm);
    std::vector<std::vector<std::uint8_t>> fine;
    for (GLuint k = 0; k < codes.size(); ++k)
        fine.push_back(fixtures::drawAlone(kFine0 + k, gl.width()));

    glyphs::GlyphLists lists = glyphs::compileGlyphLists(
        fixtures::programFace(), codes, 500, codes.size(), kCoarse, scene::kFrontToleranceEm);
    std::vector<std::vector<std::uint8_t>> coarse;
    for (GLuint k = 0; k < codes.size(); ++k)
        coarse.push_back(fixtures::drawAlone(500 + k, gl.width()));
    ASSERT_NE(coarse[2], fine[2]) << "大's curves show no difference between the finenesses";

    lists.setWallTolerance(kFine);
    EXPECT_EQ(lists.wallTolerance(), kFine);
    for (GLuint k = 0; k < codes.size(); ++k)
        EXPECT_EQ(fixtures::drawAlone(500 + k, gl.width()), coarse[k])
            << "list " << k << " changed before its turn";

    // A deadline already past still rebuilds one solid per call, in reading order.
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(lists.refineWall(past), 2u);
    EXPECT_EQ(fixtures::drawAlone(500, gl.width()), fine[0]);
    EXPECT_EQ(fixtures::drawAlone(503, gl.width()), fine[3])
        << "the other code of 口 shares its new solid";
    EXPECT_EQ(fixtures::drawAlone(502, gl.width()), coarse[2]);
    EXPECT_EQ(lists.refineWall(std::chrono::steady_clock::now() + std::chrono::seconds(10)), 0u);
    for (GLuint k = 0; k < codes.size(); ++k)
        EXPECT_EQ(fixtures::drawAlone(500 + k, gl.width()), fine[k]) << "list " << k;
    EXPECT_EQ(lists.solidCount(), 3u) << "replaced, not added";

    // Asking again for the fineness in use rebuilds nothing.
    lists.setWallTolerance(kFine);
    EXPECT_EQ(lists.refineWall(past), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each wall cell's solid at its own fineness, a glyph shown in two cells at
// the finer of them: with 口 in a coarse cell and a fine one, both its lists
// draw the fine solid, while 大 beside them stays coarse. A new fineness for
// one cell rebuilds that cell's glyph alone.
TEST(GlyphLists, EachCellAtItsFinenessAGlyphInTwoCellsAtTheFiner) {
    GlTestContext gl(128, 128);
    // 口 大 口
    const std::vector<std::uint16_t> codes = {0xBFDA, 0xB4F3, 0xBFDA};
    constexpr double kCoarse = 1.0 / 16, kFine = 1.0 / 512;
    constexpr GLuint kCoarse0 = 200000, kFine0 = 300000; // reference lists, clear of list 500's
    glyphs::GlyphLists coarseWall = glyphs::compileGlyphLists(
        fixtures::programFace(), codes, kCoarse0, codes.size(), kCoarse, scene::kFrontToleranceEm);
    glyphs::GlyphLists fineWall = glyphs::compileGlyphLists(
        fixtures::programFace(), codes, kFine0, codes.size(), kFine, scene::kFrontToleranceEm);
    const auto coarse = [&](GLuint k) { return fixtures::drawAlone(kCoarse0 + k, gl.width()); };
    const auto fine = [&](GLuint k) { return fixtures::drawAlone(kFine0 + k, gl.width()); };
    ASSERT_NE(coarse(0), fine(0)) << "口 shows no difference between the finenesses";
    ASSERT_NE(coarse(1), fine(1)) << "大 shows no difference between the finenesses";

    const std::vector<double> cells = {kCoarse, kCoarse, kFine};
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(fixtures::programFace(), codes, 500, cells,
                                                         scene::kFrontToleranceEm);
    EXPECT_EQ(lists.wallTolerances(), cells);
    EXPECT_EQ(lists.wallTolerance(), kFine);
    EXPECT_EQ(fixtures::drawAlone(500, gl.width()), fine(0)) << "口's coarse cell";
    EXPECT_EQ(fixtures::drawAlone(502, gl.width()), fine(2)) << "口's fine cell";
    EXPECT_EQ(fixtures::drawAlone(501, gl.width()), coarse(1)) << "大";

    // 大's cell made fine: its solid alone is rebuilt.
    lists.setWallTolerances(std::vector<double>{kCoarse, kFine, kFine});
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(lists.refineWall(past), 0u) << "more than 大's solid was stale";
    EXPECT_EQ(fixtures::drawAlone(501, gl.width()), fine(1));
    // 口's fine cell made coarse: both its cells now coarse, its solid follows.
    lists.setWallTolerances(std::vector<double>{kCoarse, kFine, kCoarse});
    EXPECT_EQ(lists.refineWall(past), 0u);
    EXPECT_EQ(fixtures::drawAlone(500, gl.width()), coarse(0));
    EXPECT_EQ(fixtures::drawAlone(502, gl.width()), coarse(2));
    EXPECT_EQ(lists.solidCount(), 2u) << "replaced, not added";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The fine solid is flattened to the front fineness the lists were given,
// not to the wall's nor to one of the lists' own. Seen head-on it shows its
// front cap alone, which is the same as a wall solid's of that fineness.
TEST(GlyphLists, TheCodeInFrontIsBuiltAtTheFrontFinenessGiven) {
    GlTestContext gl(128, 128);
    const std::vector<std::uint16_t> codes = {0xB4F3}; // 大: its curves show the fineness
    constexpr double kCoarse = 1.0 / 16, kFine = 1.0 / 512;
    // Reference wall solids, their names clear of each other and of list 500's.
    constexpr GLuint kCoarse0 = 200000, kFine0 = 300000;
    glyphs::GlyphLists coarseWall =
        glyphs::compileGlyphLists(fixtures::programFace(), codes, kCoarse0, 1, kCoarse, kFine);
    glyphs::GlyphLists fineWall =
        glyphs::compileGlyphLists(fixtures::programFace(), codes, kFine0, 1, kFine, kCoarse);
    const std::vector<std::uint8_t> coarse = fixtures::drawAlone(kCoarse0, gl.width());
    const std::vector<std::uint8_t> fine = fixtures::drawAlone(kFine0, gl.width());
    ASSERT_NE(coarse, fine) << "大's curves show no difference between the finenesses";

    struct Case {
        double wall, front;
        const std::vector<std::uint8_t>& expected;
    };
    for (const Case& c : {Case{kCoarse, kFine, fine}, Case{kFine, kCoarse, coarse}}) {
        SCOPED_TRACE(testing::Message() << "front 1/" << 1 / c.front);
        glyphs::GlyphLists lists =
            glyphs::compileGlyphLists(fixtures::programFace(), codes, 500, 0, c.wall, c.front);
        lists.showInFront(0);
        EXPECT_EQ(fixtures::drawAlone(500, gl.width()), c.expected);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
