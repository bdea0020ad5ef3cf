// The native program's picture of one frozen frame, as the reference the web
// page's canvas is compared with: the same face and codes, the window's GL
// state and projection, its wall fineness and hidden sides, drawn in real
// Mesa GL and written as a binary PPM.
//
// usage: native_frame FACE_FILE_OR_NAME CODES_FILE WIDTH HEIGHT ANGLE PICK OUT.ppm
//
// A face argument naming an existing file is used as it is; anything else is
// a family name resolved through fontconfig as the program resolves its own.
// Sizes larger than the display are drawn into a framebuffer object, since a
// window's back buffer beyond the screen's edge need not hold pixels.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_lists.h"
#include "glyphs/typeface.h"
#include "scene/animation_clock.h"
#include "scene/fineness.h"
#include "scene/frame.h"
#include "tests/gl_test_context.h"

namespace {

// GL 3.0 framebuffer entry points, which gl.h on Linux does not declare
// without GL_GLEXT_PROTOTYPES; fetched through SDL so no extension loader is
// needed.
constexpr GLenum kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kColorAttachment0 = 0x8CE0,
                 kDepthAttachment = 0x8D00, kDepthComponent24 = 0x81A6,
                 kFramebufferComplete = 0x8CD5;

struct Fbo {
    GLuint framebuffer = 0, color = 0, depth = 0;
};

template <typename F> F entry(const char* name) {
    auto f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    if (!f) throw std::runtime_error(std::string("no GL entry point ") + name);
    return f;
}

// An offscreen RGB8 + depth target of the picture's size, bound for drawing
// and reading: glReadPixels then reads it wherever the window lies.
Fbo bindFramebuffer(int width, int height) {
    const auto gen = entry<void (*)(GLsizei, GLuint*)>("glGenFramebuffers");
    const auto bind = entry<void (*)(GLenum, GLuint)>("glBindFramebuffer");
    const auto genR = entry<void (*)(GLsizei, GLuint*)>("glGenRenderbuffers");
    const auto bindR = entry<void (*)(GLenum, GLuint)>("glBindRenderbuffer");
    const auto storage = entry<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
    const auto attach =
        entry<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbuffer");
    const auto status = entry<GLenum (*)(GLenum)>("glCheckFramebufferStatus");
    Fbo fbo;
    gen(1, &fbo.framebuffer);
    bind(kFramebuffer, fbo.framebuffer);
    genR(1, &fbo.color);
    bindR(kRenderbuffer, fbo.color);
    storage(kRenderbuffer, GL_RGB8, width, height);
    attach(kFramebuffer, kColorAttachment0, kRenderbuffer, fbo.color);
    genR(1, &fbo.depth);
    bindR(kRenderbuffer, fbo.depth);
    storage(kRenderbuffer, kDepthComponent24, width, height);
    attach(kFramebuffer, kDepthAttachment, kRenderbuffer, fbo.depth);
    if (status(kFramebuffer) != kFramebufferComplete)
        throw std::runtime_error("the offscreen framebuffer is incomplete");
    glDrawBuffer(kColorAttachment0);
    glReadBuffer(kColorAttachment0);
    return fbo;
}

glyphs::Typeface typefaceOf(const std::string& given) {
    std::error_code unknown;
    if (std::filesystem::is_regular_file(given, unknown)) {
        glyphs::Typeface face;
        face.file = given;
        face.family = given;
        return face;
    }
    return glyphs::findTypeface({given, GB2312_CHARSET, -16});
}

int run(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: %s FACE_FILE_OR_NAME CODES_FILE WIDTH HEIGHT ANGLE PICK OUT.ppm\n",
                     argv[0]);
        return 2;
    }
    const glyphs::Typeface typeface = typefaceOf(argv[1]);
    glyphs::GlyphCodes sample = glyphs::readGlyphCodeFile(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const float angle = std::strtof(argv[5], nullptr);
    const long pick = std::strtol(argv[6], nullptr, 10);
    const std::size_t count = sample.codes.size();
    if (width <= 0 || height <= 0 || !(angle >= 0 && angle < scene::kCycleDegrees) || pick < 0 ||
        static_cast<std::size_t>(pick) >= count) {
        std::fprintf(stderr, "%s: a size, phase or pick out of range (%zu codes)\n", argv[0],
                     count);
        return 2;
    }

    // The window itself stays small: every pixel comes from the framebuffer.
    GlTestContext gl(std::min(width, 64), std::min(height, 64));
    bindFramebuffer(width, height);

    // The window's start-up (InitGL, BuildGlyphLists) and resize (FormResize).
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const std::vector<glyphs::HiddenSides> hidden = scene::wallHiddenSides();
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(
        typeface, std::move(sample.codes), glyphs::GlyphListBase,
        scene::wallCellTolerancesEm(width, height), scene::kFrontToleranceEm,
        glyphs::CapShape::reshaped, glyphs::OutlinePoints::simplified, hidden);
    lists.showInFront(static_cast<std::size_t>(pick));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(scene::kFieldOfViewDegrees, static_cast<double>(width) / height,
                   scene::kNearPlane, scene::kFarPlane);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);

    // The clock's state at that phase (FormPaint's frameState).
    scene::FrameState frame;
    frame.angle = angle;
    const scene::Rgb front = scene::frontColorAt(angle), grid = scene::gridColorAt(angle);
    std::copy_n(&front.r, 3, frame.frontColor);
    std::copy_n(&grid.r, 3, frame.gridColor);
    frame.selectedGlyph = static_cast<std::int32_t>(pick);
    frame.glyphCount = static_cast<std::int32_t>(count);
    scene::drawFrame(frame);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "%s: GL error 0x%x\n", argv[0], error);
        return 1;
    }

    // readRgb reads the window's size; the picture is the framebuffer's.
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[(height - 1 - y) * row], row, &topDown[y * row]);
    GlTestContext::savePpm(argv[7], topDown, width, height);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
