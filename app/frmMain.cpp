// The main window's life: start-up, tear-down, resize, paint, and the clock.
#include "app/frmMain.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/text_file.h"
#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_code_format.h"
#include "glyphs/glyph_lists.h"
#include "scene/fineness.h"
#include "scene/poses.h"

TForm1* Form1 = nullptr;
std::atomic<std::int32_t> SelectedGlyph{0};
std::atomic<std::int32_t> GlyphCount{0};

namespace {
constexpr std::uint32_t kClBlack = 0x000000;
constexpr std::uint32_t kClLime = 0x00FF00;
// Compiling the wall at a new fineness, per paint: a small share of a 60 Hz
// frame, so a resize never shows as a hitch.
constexpr auto kRefineBudget = std::chrono::milliseconds(2);
// Red, green and blue of a shared colour; its alpha is never written.
void storeRgb(SharedColor& color, scene::Rgb rgb) {
    color[0].store(rgb.r, std::memory_order_relaxed);
    color[1].store(rgb.g, std::memory_order_relaxed);
    color[2].store(rgb.b, std::memory_order_relaxed);
}
} // namespace

TForm1::TForm1() {
    Caption = "3D Vastreme";
    Width = 524;
    Height = 462;
    Color = kClBlack;
    Font = {"", GB2312_CHARSET, -16, 0};
    GlyphFile = glyphs::kGlyphCodeFileName;

    TntMemo1.Bounds = {8, 8, 97, 185};
    TntMemo1.Font = {"SimSun", GB2312_CHARSET, -21, kClLime};
    TntMemo1.VerticalScrollBar = true;
    TntMemo1.Lines = {u"叻孔", u"天王", u"木火", u"出"};
    TntMemo1.Visible = false;
    TntMemo1.TabOrder = 0;

    Button1.Caption = "Print";
    Button1.Bounds = {8, 200, 75, 25};
    Button1.Visible = false;
    Button1.TabOrder = 1;
    Button1.OnClick = &TForm1::Button1Click;
}

void TForm1::FormCreate() {
    SelectedGlyph = 0;
    Random.seed(static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    Angle = 0;
    DC = platform::getDC(Window());
    SetupPixelFormat();
    RC = platform::createContext(DC);
    platform::makeCurrent(DC, RC);
    BuildGlyphLists();
    InitGL();
    TimerID = Clock.start(1, TimerTick);
}

void TForm1::FormDestroy() {
    Clock.stop(TimerID); // no tick runs after this, so nothing below races it
    if (RC) glDeleteLists(glyphs::GlyphListBase, glyphs::kTearDownListCount);
    platform::makeCurrent(nullptr, nullptr);
    platform::deleteContext(RC);
    Lists = {}; // its lists went with the context
    platform::releaseDC(Window(), DC);
    RC = nullptr;
    DC = nullptr;
}

void TForm1::SetupPixelFormat() {
    platform::PixelFormatDescriptor pfd{};
    pfd.drawToWindow = true;
    pfd.supportOpenGL = true;
    pfd.doubleBuffer = true;
    pfd.rgba = true;
    pfd.colorBits = 24;
    pfd.depthBits = 32;
    platform::setPixelFormat(DC, pfd);
}

void TForm1::InitGL() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void TForm1::BuildGlyphLists() {
    Form1->Font.Name = "SimSun";
    Form1->Font.Charset = GB2312_CHARSET;
    TntMemo1.Lines.clear();
    const auto font = platform::createFont({Font.Name, Font.Charset, Font.Height});
    const platform::Font* previous = platform::selectFont(DC, font.get());
    // Restores the previous font however this ends, so the window never keeps
    // a font object that is gone.
    struct Restore {
        platform::DeviceContext* dc;
        const platform::Font* font;
        ~Restore() { platform::selectFont(dc, font); }
    } restore{DC, previous};

    glyphs::GlyphCodes file;
    if (TextFile.empty()) {
        file = glyphs::readGlyphCodeFile(GlyphFile);
    } else {
        // Warnings, not errors: the rest of the text is shown.
        std::error_code unknown;
        const std::string shownName = std::filesystem::absolute(TextFile, unknown).string();
        file.codes = app::readTextCodes(TextFile, [&](const std::vector<text::LeftOut>& leftOut) {
            for (const text::LeftOut& c : leftOut)
                std::fprintf(stderr, "%s: %s\n", Caption.c_str(),
                             text::leftOutReport(shownName, c).c_str());
        });
    }
    const bool oddTail = file.oddTail;
    const auto count = static_cast<std::int32_t>(file.codes.size());
    // Only what the first frame shows is built now: the wall's codes here,
    // the front glyph's just below; any other code when it is first picked.
    // The wall built at once, each cell as finely as it is seen at the
    // window's size and without the sides that never face the eye there.
    const std::vector<glyphs::HiddenSides> hidden = scene::wallHiddenSides();
    Lists = glyphs::compileGlyphLists(
        DC->font->typeface, std::move(file.codes), glyphs::GlyphListBase,
        scene::wallCellTolerancesEm(OuterWidth(), OuterHeight()), scene::kFrontToleranceEm,
        glyphs::CapShape::reshaped, glyphs::OutlinePoints::simplified, hidden);
    if (oddTail) {
        std::error_code unknown; // a folder removed under us: the line names no path
        throw glyphs::oddLengthError(std::filesystem::absolute(GlyphFile, unknown),
                                     static_cast<std::uint64_t>(count));
    }
    GlyphCount = count;
    SelectedGlyph = Random(GlyphCount);
    Lists.showInFront(static_cast<std::size_t>(SelectedGlyph.load()));
}

void TForm1::FormResize() {
    if (!RC) return; // no context yet: nothing to set
    const int w = OuterWidth();
    const int h = OuterHeight();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Outer size on purpose: the picture is laid out for the whole window,
    // frame included, and its top and right edges fall outside the client area.
    gluPerspective(scene::kFieldOfViewDegrees, static_cast<double>(w) / h, scene::kNearPlane,
                   scene::kFarPlane);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_MODELVIEW);
    // The wall's solids follow, a few per paint (FormPaint).
    Lists.setWallTolerances(scene::wallCellTolerancesEm(w, h, Lists.wallTolerances()));
    TntMemo1.Repaint();
}

scene::FrameState TForm1::frameState() const {
    scene::FrameState f;
    f.angle = Angle.load(std::memory_order_relaxed);
    for (int i = 0; i < 4; ++i) {
        f.frontColor[i] = FrontColor[i].load(std::memory_order_relaxed);
        f.gridColor[i] = GridColor[i].load(std::memory_order_relaxed);
    }
    f.selectedGlyph = SelectedGlyph.load(std::memory_order_relaxed);
    f.glyphCount = GlyphCount.load(std::memory_order_relaxed);
    return f;
}

void TForm1::FormPaint() {
    if (!RC) return;
    const scene::FrameState frame = frameState();
    // A new pick gets its fine solid before the frame that first shows it.
    if (frame.glyphCount > 0 && frame.selectedGlyph >= 0)
        Lists.showInFront(static_cast<std::size_t>(frame.selectedGlyph));
    // After a resize, the old solids are drawn until their replacements are in.
    Lists.refineWall(std::chrono::steady_clock::now() + kRefineBudget);
    scene::drawFrame(frame);
    platform::swapBuffers(DC);
}

void TForm1::Button1Click() {
    // Nothing to print from an empty memo or an empty first line.
    if (TntMemo1.Lines.empty() || TntMemo1.Lines[0].empty()) return;
    const std::u16string value = [](unsigned unit) {
        std::u16string text;
        for (char c : std::to_string(unit))
            text.push_back(static_cast<char16_t>(c));
        return text;
    }(TntMemo1.Lines[0][0]);
    TntMemo1.Lines.insert(TntMemo1.Lines.begin() + TntMemo1.Lines.size(), value);
}

void TimerTick() {
    TForm1& form = *Form1;
    const float angle = scene::nextAngle(form.Angle.load(std::memory_order_relaxed));
    form.Angle.store(angle, std::memory_order_relaxed);
    storeRgb(form.FrontColor, scene::frontColorAt(angle));
    storeRgb(form.GridColor, scene::gridColorAt(angle));
    if (angle == 0.0f) // only the tick that has just wrapped
        SelectedGlyph.store(form.Random(GlyphCount.load(std::memory_order_relaxed)),
                            std::memory_order_relaxed);
    form.Invalidate();
}
