// The desktop frame's GL calls, call for call. This program defines the GL
// functions a frame makes (the linker takes a program's own definitions
// before libGL's), records each call with its arguments, and holds the
// calls of a table of frames to frame_trace.txt beside it, which was
// recorded from the frame as it stood before its moves were written once in
// scene/moves.h. A change to the choreography changes the trace on purpose:
// then remake the file, after reading its difference, with
//   VASTREME_WRITE_TRACE=tests/frame_trace/frame_trace.txt build/vastreme_frame_trace
//
// Its own program, not one of vastreme_tests: there the real GL is wanted.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "scene/frame.h"

namespace {

std::vector<std::string> calls; // the calls since the last take()

void record(const char* name, std::initializer_list<double> arguments) {
    std::string line = name;
    char number[32];
    for (double a : arguments) {
        std::snprintf(number, sizeof number, " %.9g", a); // enough digits for any float
        line += number;
    }
    calls.push_back(line);
}

std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
}

} // namespace

// What the frame may call on the modelview matrix, the material and the
// lists, and a few it does not, so that a new call of theirs shows too.
extern "C" {
void GLAPIENTRY glClear(GLbitfield mask) {
    record("glClear", {double(mask)});
}
void GLAPIENTRY glLoadIdentity() {
    record("glLoadIdentity", {});
}
void GLAPIENTRY glPushMatrix() {
    record("glPushMatrix", {});
}
void GLAPIENTRY glPopMatrix() {
    record("glPopMatrix", {});
}
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    record("glTranslatef", {x, y, z});
}
void GLAPIENTRY glRotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z) {
    record("glRotatef", {degrees, x, y, z});
}
void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) {
    record("glScalef", {x, y, z});
}
void GLAPIENTRY glMultMatrixf(const GLfloat* m) {
    record("glMultMatrixf", {m[0], m[5], m[10], m[12], m[13], m[14]});
}
void GLAPIENTRY glLoadMatrixf(const GLfloat* m) {
    record("glLoadMatrixf", {m[0], m[5], m[10], m[12], m[13], m[14]});
}
void GLAPIENTRY glMatrixMode(GLenum mode) {
    record("glMatrixMode", {double(mode)});
}
void GLAPIENTRY glMaterialfv(GLenum face, GLenum name, const GLfloat* values) {
    record("glMaterialfv",
           {double(face), double(name), values[0], values[1], values[2], values[3]});
}
void GLAPIENTRY glColor4fv(const GLfloat* c) {
    record("glColor4fv", {c[0], c[1], c[2], c[3]});
}
void GLAPIENTRY glCallList(GLuint list) {
    record("glCallList", {double(list)});
}
void GLAPIENTRY glCallLists(GLsizei n, GLenum type, const GLvoid*) {
    record("glCallLists", {double(n), double(type)});
}
void GLAPIENTRY glEnable(GLenum capability) {
    record("glEnable", {double(capability)});
}
void GLAPIENTRY glDisable(GLenum capability) {
    record("glDisable", {double(capability)});
}
}

namespace {

struct Frame {
    const char* what;
    float angle;
    std::int32_t glyphCount, selectedGlyph;
};

// Every branch of the moves: no glyphs; a part row; empty cells after the
// last glyph; a selected glyph past the lists (nothing bobs); the bob of a
// glyph in the wall; the slide in, the middle and the slide out; the full wall.
const Frame kFrames[] = {
    {"no glyphs", 200.0f, 0, 0},
    {"five glyphs, the third bobbing at its peak", 22.5f, 5, 2},
    {"a row and a half, the selected past them", 360.0f, 25, 300},
    {"forty glyphs, the twenty-first bobbing", 123.4f, 40, 20},
    {"the full wall, sliding in", 15.0f, 221, 100},
    {"the full wall, sliding out", 700.3f, 221, 220},
};

scene::FrameState stateOf(const Frame& f) {
    scene::FrameState s;
    s.angle = f.angle;
    s.glyphCount = f.glyphCount;
    s.selectedGlyph = f.selectedGlyph;
    const float front[4] = {0.9f, 0.25f, 0.125f, 0}, grid[4] = {0.1f, 0.5f, 0.75f, 0};
    std::copy(front, front + 4, s.frontColor);
    std::copy(grid, grid + 4, s.gridColor);
    return s;
}

std::vector<std::string> traceOf(const Frame& f) {
    take();
    scene::drawFrame(stateOf(f));
    return take();
}

// The kept trace: a "# frame" line, then its calls, for each frame in turn.
std::vector<std::vector<std::string>> keptTraces() {
    std::ifstream in(VASTREME_SOURCE_DIR "/tests/frame_trace/frame_trace.txt");
    std::vector<std::vector<std::string>> traces;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# frame", 0) == 0)
            traces.emplace_back();
        else if (!line.empty() && line[0] != '#' && !traces.empty())
            traces.back().push_back(line);
    }
    return traces;
}

// One call against its kept twin: the same name, the same arguments. Nine
// digits carry a float exactly; the tolerance only forgives a last digit
// printed by another C library.
::testing::AssertionResult sameCall(const std::string& made, const std::string& kept) {
    std::istringstream a(made), b(kept);
    std::string nameA, nameB;
    a >> nameA;
    b >> nameB;
    if (nameA != nameB) return ::testing::AssertionFailure() << made << " where " << kept << " was";
    double x, y;
    while (true) {
        const bool moreA = bool(a >> x), moreB = bool(b >> y);
        if (moreA != moreB)
            return ::testing::AssertionFailure() << made << " where " << kept << " was";
        if (!moreA) return ::testing::AssertionSuccess();
        if (std::abs(x - y) > 1e-6 * std::max(1.0, std::abs(y)))
            return ::testing::AssertionFailure() << made << " where " << kept << " was";
    }
}

TEST(FrameTrace, EveryFrameMakesTheKeptCallsInTheKeptOrder) {
    if (const char* path = std::getenv("VASTREME_WRITE_TRACE")) {
        std::ofstream out(path);
        out << "# The desktop frame's GL calls (scene::drawFrame) for the frames of\n"
               "# tests/frame_trace/frame_trace_test.cpp, which made this file; its\n"
               "# banner says how to remake it. Enums and masks in decimal.\n";
        for (const Frame& f : kFrames) {
            out << "# frame: " << f.what << "\n";
            for (const std::string& call : traceOf(f))
                out << call << "\n";
        }
        GTEST_SKIP() << "wrote " << path;
    }
    const auto kept = keptTraces();
    ASSERT_EQ(kept.size(), std::size(kFrames)) << "frame_trace.txt holds another table of frames";
    for (std::size_t k = 0; k < kept.size(); ++k) {
        SCOPED_TRACE(kFrames[k].what);
        const std::vector<std::string> made = traceOf(kFrames[k]);
        const std::size_t common = std::min(made.size(), kept[k].size());
        for (std::size_t n = 0; n < common; ++n)
            ASSERT_TRUE(sameCall(made[n], kept[k][n])) << "call " << n + 1;
        ASSERT_EQ(made.size(), kept[k].size()) << "calls made, against those kept";
    }
}

} // namespace
