// The main window's start-up, resize and tear-down against real Mesa GL, and
// its hidden button. The native window stays hidden and unmanaged here, so
// its outer size is its client size.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL2/SDL.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "glyphs/glyph_lists.h"

namespace fs = std::filesystem;

namespace {

// Runs a test in a fresh folder holding the given "UnicodeGB.txt" (none when
// `bytes` is absent), as the program runs in the folder of its file.
class InFolder {
public:
    explicit InFolder(const std::vector<unsigned char>* bytes) {
        folder_ = fs::temp_directory_path() /
                  ("vastreme-form-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        if (bytes) {
            std::ofstream out("UnicodeGB.txt", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        }
    }
    ~InFolder() {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

private:
    static inline int count_ = 0;
    fs::path folder_, previous_;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::initialize();
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    void TearDown() override {
        form.reset();
        Form1 = nullptr;
        GlyphCount = 0;
        SelectedGlyph = 0;
        platform::shutdown();
    }
    std::unique_ptr<TForm1> form;
};

std::vector<unsigned char> hanziCodes(int count) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<unsigned char>(0xB0 + i / 94));
        bytes.push_back(static_cast<unsigned char>(0xA1 + i % 94));
    }
    return bytes;
}

TEST_F(FormTest, ResizeSetsThePerspectiveAndViewportOfTheOuterSize) {
    const auto file = hanziCodes(1);
    InFolder here(&file);
    form->FormCreate();
    ASSERT_NE(form->RC, nullptr);
    EXPECT_EQ(GlyphCount.load(), 1);
    form->Window().setOuterSize(524, 462);
    form->FormResize();

    std::array<GLdouble, 16> projection{}, expected{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);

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
    InFolder here(&file);
    form->FormCreate();
    ASSERT_EQ(GlyphCount.load(), 300);
    EXPECT_GE(SelectedGlyph.load(), 0);
    EXPECT_LT(SelectedGlyph.load(), 300);
    for (GLuint list = 1000; list < 1300; ++list)
        ASSERT_TRUE(glIsList(list)) << list;

    // A second context sharing the lists outlives the window's own context,
    // so what tear-down deleted can still be asked afterwards.
    SDL_Window* window = form->Window().handle();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext witness = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(witness, nullptr);
    platform::makeCurrent(form->DC, form->RC);

    form->FormDestroy();
    const float angle = form->Angle.load();
    SDL_Delay(20);
    EXPECT_EQ(form->Angle.load(), angle) << "the clock ticked after tear-down";
    SDL_GL_MakeCurrent(window, witness);
    for (GLuint list = 1000; list < 1256; ++list)
        EXPECT_FALSE(glIsList(list)) << list;
    for (GLuint list = 1256; list < 1300; ++list)
        EXPECT_TRUE(glIsList(list)) << list;
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(witness);
}

TEST_F(FormTest, PaintMakesTheFrontGlyphsListWhenStartUpLeftItForLater) {
    std::vector<unsigned char> file;
    const auto block = hanziCodes(300);
    while (file.size() / 2 < glyphs::kEagerGlyphLists + 600)
        file.insert(file.end(), block.begin(), block.end());
    InFolder here(&file);
    form->FormCreate();
    form->Window().setOuterSize(524, 462);
    form->FormResize();
    const GLuint late = 1000 + static_cast<GLuint>(GlyphCount.load()) - 1;
    ASSERT_FALSE(glIsList(late)) << "made at start-up; nothing left to test";

    SelectedGlyph = GlyphCount.load() - 1;
    form->FormPaint();
    EXPECT_TRUE(glIsList(late));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    form->FormDestroy();
}

TEST_F(FormTest, StartUpStopsAtAFileErrorWithNoLightingAndNoTimer) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool present;
        const char* message;
        bool firstListBuilt;
    };
    const Case cases[] = {
        {"missing file", {}, false, "File not found", false},
        {"odd length", {0xB0, 0xA1, 0xB0}, true, "Read beyond end of file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFolder here(c.present ? &c.bytes : nullptr);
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
