// The main window: all of the program's runtime state, its start-up and
// tear-down sequences, and the timer callback that drives the animation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>

#include "app/controls.h"
#include "app/forms.h"
#include "app/periodic_timer.h"
#include "app/platform.h"
#include "glyphs/glyph_lists.h"
#include "scene/animation_clock.h"
#include "scene/frame.h"

// A material colour shared between the clock and the paint: red, green, blue,
// alpha. Alpha is never written and stays 0.
using SharedColor = std::array<std::atomic<float>, 4>;

class TForm1 : public TForm {
public:
    TForm1();

    TTntMemo TntMemo1;
    TButton<TForm1> Button1;
    platform::DeviceContext* DC = nullptr;
    platform::GlContext RC = nullptr;
    // Phase, degrees, 0 <= Angle < 720. Written by TimerTick on the timer
    // thread, read by FormPaint on the window thread.
    std::atomic<float> Angle{0};
    std::uint32_t TimerID = 0;
    // Written by TimerTick (red, green, blue), read by FormPaint.
    SharedColor FrontColor{};
    SharedColor GridColor{};
    // The glyph code file BuildGlyphLists reads: "UnicodeGB.txt" of the
    // current folder, unless the program was told to look elsewhere.
    std::filesystem::path GlyphFile;
    // A UTF-8 text (--text) whose codes, made in memory, take the glyph
    // file's place; empty: none.
    std::filesystem::path TextFile;

    void FormCreate() override;
    void FormDestroy() override;
    void FormPaint() override;
    void FormResize() override;
    void Button1Click();

    // The state a frame is drawn from, copied once.
    scene::FrameState frameState() const;
    // The glyph lists, to read what they hold (the frame benchmark counts
    // their triangles). Window thread only.
    const glyphs::GlyphLists& glyphLists() const { return Lists; }

private:
    friend void TimerTick();

    void SetupPixelFormat();
    void InitGL();
    void BuildGlyphLists();

    platform::PeriodicTimer Clock;
    // The program's random generator: start-up picks first, then only the
    // timer thread, never both at once.
    scene::RandomPick Random;
    // The glyph lists of the current context: the wall's made by
    // BuildGlyphLists, the front glyph's by FormPaint at each new pick.
    // Window thread only.
    glyphs::GlyphLists Lists;
};

// The one main window; set before its creation handler runs, because the
// timer callback reaches the state only through it.
extern TForm1* Form1;
// Featured glyph, 0 <= SelectedGlyph < GlyphCount or 0. Written by start-up
// and then by TimerTick once per cycle; read by FormPaint.
extern std::atomic<std::int32_t> SelectedGlyph;
// Number of glyph lists built. Written by start-up before the timer starts,
// read by TimerTick and FormPaint.
extern std::atomic<std::int32_t> GlyphCount;

// One tick of the animation clock, every millisecond on the timer's thread:
// advances Angle, sets both colours, picks a new glyph when a cycle ends and
// asks for a repaint. Makes no GL call.
void TimerTick();
