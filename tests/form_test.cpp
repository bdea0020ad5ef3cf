// The main window's start-up, resize and tear-down against real Mesa GL, and
// its hidden button. The native window stays hidden and unmanaged here, so
// its outer size is its client size.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "glyphs/glyph_lists.h"
#include "scene/fineness.h"
#include "tests/fixtures/fixtures.h"

namespace {

// Takes TForm1 through FormCreate, resizing, painting and FormDestroy, then asks GL which
// matrices, display lists and lights are left. The form works through the globals Form1,
// GlyphCount and SelectedGlyph, which outlive a test, so the fixture sets or clears them around
// each one. A glyph's display list is named 1000 plus its index in the code file, which is how the
// tests find it. Tests put a ProgramFolder in place before FormCreate and call FormDestroy
// themselves while it is still there. The button's test needs no fixture and builds its own forms.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::initialize();
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    // The form goes first, while the platform it was built on is still up. The counts return to
    // zero because the next test shares them, and the file-error test expects to find zeros after
    // a failed start.
    void TearDown() override {
        form.reset();
        Form1 = nullptr;
        GlyphCount = 0;
        SelectedGlyph = 0;
        platform::shutdown();
    }
    std::unique_ptr<TForm1> form;
};

// The first `count` codes of the hanzi block, as a glyph code file.
std::vector<std::uint8_t> hanziCodes(int count) {
    // A code takes two bytes, so 300 codes are the first 600 bytes. The block holds 6763 codes; a
    // larger count would pad the file with zero bytes.
    std::vector<std::uint8_t> bytes = fixtures::hanziBlockFile();
    bytes.resize(2 * static_cast<std::size_t>(count));
    return bytes;
}

TEST_F(FormTest, ResizeSetsThePerspectiveAndViewportOfTheOuterSize) {
    const auto file = hanziCodes(1);
    fixtures::ProgramFolder here(&file);
    form->FormCreate();
    ASSERT_NE(form->RC, nullptr);
    EXPECT_EQ(GlyphCount.load(), 1);
    form->Window().setOuterSize(524, 462);
    form->FormResize();

    std::array<GLdouble, 16> projection{}, expected{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The matrix mode is read before the expected matrix is built below, since that changes it.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);

    // GLU computes the expected matrix on a pushed copy of the projection stack, so the form's own
    // projection is back after the pop.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(40, 524.0 / 462.0, 1, 40);
    glGetDoublev(GL_PROJECTION_MATRIX, expected.data());
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(projection[i], expected[i], 1e-6) << "element " << i;
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 524);
    EXPECT_EQ(viewport[3], 462);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    form->FormDestroy();
}

TEST_F(FormTest, TearDownDeletesExactlyTheFirstBlockOf256Lists) {
    const auto file = hanziCodes(300);
    fixtures::ProgramFolder here(&file);
    form->FormCreate();
    ASSERT_EQ(GlyphCount.load(), 300);
    EXPECT_GE(SelectedGlyph.load(), 0);
    EXPECT_LT(SelectedGlyph.load(), 300);
    // Index 299 means list 1299, outside both the wall's lists, 1000 to 1220, and the 256 that
    // tear-down deletes, 1000 to 1255.
    SelectedGlyph = 299; // a list past the block, made as the front glyph
    form->FormPaint();
    for (GLuint list = 1000; list < 1221; ++list)
        ASSERT_TRUE(glIsList(list)) << list;
    ASSERT_TRUE(glIsList(1299));

    // A second context sharing the lists outlives the window's own context,
    // so what tear-down deleted can still be asked afterwards.
    auto* window = static_cast<SDL_Window*>(form->Window().handle());
    // Sharing is with the context current at creation, here the form's. The attribute is cleared
    // again so that later contexts do not share by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext witness = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(witness, nullptr);
    // Creating the witness made it current, so the form's context has to be put back before
    // tear-down deletes lists in it.
    platform::makeCurrent(form->DC, form->RC);

    form->FormDestroy();
    // Equal angles read 20 ms apart show that nothing advances the angle any more.
    const float angle = form->Angle.load();
    SDL_Delay(20);
    EXPECT_EQ(form->Angle.load(), angle) << "the clock ticked after tear-down";
    SDL_GL_MakeCurrent(window, witness);
    for (GLuint list = 1000; list < 1256; ++list)
        EXPECT_FALSE(glIsList(list)) << list;
    EXPECT_TRUE(glIsList(1299)) << "lists past the block go with the context, not before";
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(witness);
}

TEST_F(FormTest, StartUpMakesOnlyWhatTheFirstFrameShows) {
    const auto file = fixtures::hanziBlockFile();
    const GLuint codes = static_cast<GLuint>(file.size() / 2);
    fixtures::ProgramFolder here(&file);
    form->FormCreate();
    ASSERT_EQ(GlyphCount.load(), 6763);
    const GLuint pick = static_cast<GLuint>(SelectedGlyph.load());
    GLuint lists = 0, solids = 0;
    for (GLuint k = 0; k < codes; ++k) {
        const bool made = glIsList(1000 + k);
        lists += made;
        if (k < 221 || k == pick) {
            EXPECT_TRUE(made) << "list of code " << k;
        }
    }
    // The pick varies from run to run: inside the wall it adds no list to the 221, outside it adds
    // one.
    EXPECT_EQ(lists, pick < 221 ? 221u : 222u) << "lists beyond the wall and the pick";
    // Solids are named after the codes' lists: one per wall glyph (the block
    // repeats none) and the front glyph's fine one.
    for (GLuint name = 1000 + codes; name <= 1000 + codes + 65536; ++name)
        solids += glIsList(name);
    EXPECT_EQ(solids, 222u);
    form->FormDestroy();
}

TEST_F(FormTest, ANewPickHasItsListBeforeTheFrameThatFirstShowsItAndDrawsItsGlyph) {
    const auto file = fixtures::hanziBlockFile();
    fixtures::ProgramFolder here(&file);
    form->FormCreate();
    form->Window().setOuterSize(524, 462);
    form->FormResize();
    const glyphs::Typeface typeface = fixtures::programFace();
    // Far from the wall and from each other, the last code among them.
    for (std::int32_t k : {3000, 6762, 4321}) {
        SCOPED_TRACE(k);
        // Start-up has already made the list of its own pick, so that code cannot show a list
        // being made late.
        if (k == SelectedGlyph.load()) continue;
        const GLuint list = 1000 + static_cast<GLuint>(k);
        ASSERT_FALSE(glIsList(list)) << "made at start-up; nothing to test";
        SelectedGlyph = k;
        form->FormPaint();
        ASSERT_TRUE(glIsList(list));
        // The same code compiled alone, out of the program's name range.
        const std::uint16_t code = fixtures::hanziBlock()[static_cast<std::size_t>(k)];
        glyphs::GlyphLists alone = glyphs::compileGlyphLists(
            typeface, {code}, 2000000, 0, glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
        // Index 0, because this set holds a single code.
        alone.showInFront(0);
        const std::vector<std::uint8_t> expected = fixtures::drawAlone(2000000);
        EXPECT_EQ(fixtures::drawAlone(list), expected);
        // Two blank pictures would also be equal, so the expected one must have more than 300
        // non-zero bytes.
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](auto v) { return v > 0; }),
                  300);
        // Frees name 2000000 for the next code in the loop.
        glDeleteLists(2000000, 1);
        glDeleteLists(alone.frontSolidName(), 1);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    form->FormDestroy();
}

TEST_F(FormTest, StartUpStopsAtAFileErrorWithNoLightingAndNoTimer) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool present;
        const char* message;
        bool firstListBuilt;
    };
    // The odd file has three bytes: one whole code, whose list is built, then a lone byte that
    // raises the error. List 1000 therefore exists although GlyphCount is still 0.
    const Case cases[] = {
        {"missing file", {}, false, "File not found", false},
        {"odd length", {0xB0, 0xA1, 0xB0}, true, "Read beyond end of file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::ProgramFolder here(c.present ? &c.bytes : nullptr);
        TForm1 fresh;
        Form1 = &fresh;
        try {
            fresh.FormCreate();
            ADD_FAILURE() << "start-up went on";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(GlyphCount.load(), 0);
        EXPECT_EQ(SelectedGlyph.load(), 0);
        EXPECT_EQ(fresh.TimerID, 0u);
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_EQ(glIsList(1000), c.firstListBuilt);
        fresh.FormDestroy(); // stopping a timer that never started does nothing
    }
}

TEST(Button1Click, PrintsTheFirstCodeUnitOfLineZero) {
    struct Case {
        const char* name;
        TStrings before;
        TStrings after;
    };
    // The first UTF-16 unit of line zero is appended as a decimal number: 叻 is U+53FB, which is
    // 21499. With no lines, or an empty first line, there is no unit to print and the memo stays
    // as it was.
    const Case cases[] = {
        {"design-time lines", {u"叻孔", u"天王"}, {u"叻孔", u"天王", u"21499"}},
        {"ascii", {u"A"}, {u"A", u"65"}},
        {"empty memo", {}, {}},
        {"empty first line", {u"", u"x"}, {u"", u"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 form;
        form.TntMemo1.Lines = c.before;
        form.Button1.Click(form);
        EXPECT_EQ(form.TntMemo1.Lines, c.after);
    }
}

} // namespace
