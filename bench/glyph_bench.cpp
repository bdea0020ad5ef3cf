// Glyph-building figures: files of codes compiled into glyph lists in a real
// GL context, timed start (typeface lookup) to last list, with peak memory,
// and a check pass that every glyph of the block builds a sane solid.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "glyphs/gbk.h"
#include "glyphs/glyph_lists.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"
#include "scene/fineness.h"
#include "tests/fixtures/fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Resident set size now and at its peak, MiB.
double residentMiB() {
    return fixtures::residentMemory().nowKiB / 1024.0;
}
double peakResidentMiB() {
    return fixtures::residentMemory().peakKiB / 1024.0;
}

// A hidden window with a compatibility GL context, current on this thread.
class BenchContext {
public:
    BenchContext() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "no display: %s\n", SDL_GetError());
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window_ = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (!context_) std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
    }
    ~BenchContext() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return context_ != nullptr; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Makes the lists as the program's start-up does (the first `first` codes'
// lists and solids, then a front glyph) and prints the figures.
int compileAndReport(std::vector<std::uint16_t> codes, std::size_t first = 221) {
    BenchContext gl;
    if (!gl.ok()) return 1;
    const std::size_t count = codes.size();
    const double before = residentMiB();
    const auto start = Clock::now();
    const glyphs::Typeface typeface = fixtures::programFace();
    const auto found = Clock::now();
    glyphs::GlyphLists lists =
        glyphs::compileGlyphLists(typeface, std::move(codes), glyphs::GlyphListBase, first,
                                  glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    lists.showInFront(count / 2);
    glFinish();
    const auto done = Clock::now();
    const double total = seconds(start, done);
    std::printf("typeface        %s (%s)\n", typeface.family.c_str(), typeface.file.c_str());
    std::printf("codes           %zu (lists of the first %zu made, %zu wall solids)\n", count,
                std::min(count, first), lists.solidCount());
    std::printf("typeface lookup %.3f s\n", seconds(start, found));
    std::printf("lists compiled  %.3f s\n", seconds(found, done));
    std::printf("start to last   %.3f s\n", total);
    std::printf("resident        %.1f MiB before, %.1f MiB after, %.1f MiB peak\n", before,
                residentMiB(), peakResidentMiB());
    // The last list, as a pick would ask for it.
    const auto lateStart = Clock::now();
    lists.showInFront(count - 1);
    glFinish();
    std::printf("last list       %.1f us to make as a new front glyph\n",
                1e6 * seconds(lateStart, Clock::now()));
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        std::printf("GL error 0x%x\n", error);
        return 1;
    }
    const bool allLists = glIsList(glyphs::GlyphListBase) &&
                          glIsList(glyphs::GlyphListBase + static_cast<GLuint>(count) - 1);
    std::printf("first and last list exist: %s\n", allLists ? "yes" : "NO");
    return allLists ? 0 : 1;
}

// Every glyph of the block, built once more on one thread: triangle counts,
// and no tessellator error, for the figures and as a check.
int checkBlockMeshes(const std::vector<std::uint16_t>& codes, double toleranceEm) {
    const glyphs::Typeface typeface = fixtures::programFace();
    glyphs::GlyphMeshBuilder builder(typeface);
    glyphs::GbkDecoder decoder;
    std::size_t minTris = SIZE_MAX, maxTris = 0, total = 0, outside = 0, failed = 0;
    std::uint16_t minCode = 0, maxCode = 0;
    const auto start = Clock::now();
    for (std::uint16_t code : codes) {
        try {
            const glyphs::GlyphMesh mesh =
                builder.build(builder.glyphIndex(decoder.decode(code)), toleranceEm);
            const std::size_t tris = mesh.triangleCount();
            total += tris;
            if (tris < minTris) minTris = tris, minCode = code;
            if (tris > maxTris) maxTris = tris, maxCode = code;
            if (tris < 50 || tris > 3000) {
                ++outside;
                std::printf("  %04X: %zu triangles\n", code, tris);
            }
        } catch (const std::exception& e) {
            ++failed;
            std::printf("  %04X: %s\n", code, e.what());
        }
    }
    const double oneCore = seconds(start, Clock::now());
    std::printf("tolerance       1/%.0f em\n", 1 / toleranceEm);
    std::printf("one core        %.1f us per glyph (mesh only)\n", 1e6 * oneCore / codes.size());
    std::printf("triangles       min %zu (%04X), avg %.1f, max %zu (%04X)\n", minTris, minCode,
                static_cast<double>(total) / codes.size(), maxTris, maxCode);
    std::printf("outside 50-3,000 triangles: %zu; build failures: %zu\n", outside, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int benchGlyphBlock() {
    const std::vector<std::uint16_t> codes = fixtures::hanziBlock();
    // The one-core passes first, on a fresh heap: after the GL compile the
    // allocator is fragmented and the tessellator's many small blocks cost more.
    int status = 0;
    for (double tolerance : {glyphs::kWallToleranceEm, scene::kFrontToleranceEm, 1.0 / 1024})
        status |= checkBlockMeshes(codes, tolerance);
    return status | compileAndReport(codes);
}

int benchGlyphThroughput() {
    // Every wall solid of the block built and compiled, as if all were on screen.
    const std::vector<std::uint16_t> codes = fixtures::hanziBlock();
    return compileAndReport(codes, codes.size());
}

int benchGlyphAllCodes() {
    std::vector<std::uint16_t> codes(1 << 16);
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<std::uint16_t>(i);
    return compileAndReport(codes);
}

int benchGlyphRandom() {
    std::mt19937 random(20240611);
    std::vector<std::uint16_t> codes(512 * 1024); // 1 MiB of bytes
    for (auto& code : codes)
        code = static_cast<std::uint16_t>(random());
    return compileAndReport(codes);
}

int benchGlyphRepeated() {
    return compileAndReport(std::vector<std::uint16_t>(200000, 0xB0A1));
}

int benchGlyphRandom16MiB() {
    std::mt19937 random(20240612);
    std::vector<std::uint16_t> codes(8 * 1024 * 1024); // 16 MiB of bytes
    for (auto& code : codes)
        code = static_cast<std::uint16_t>(random());
    return compileAndReport(codes);
}

int benchGlyphPicks() {
    // A new front glyph's cost, pick after pick, as the paint meets it.
    BenchContext gl;
    if (!gl.ok()) return 1;
    const std::vector<std::uint16_t> block = fixtures::hanziBlock();
    glyphs::GlyphLists lists =
        glyphs::compileGlyphLists(fixtures::programFace(), block, glyphs::GlyphListBase, 221,
                                  glyphs::kWallToleranceEm, scene::kFrontToleranceEm);
    std::mt19937 random(20261215);
    std::vector<double> us;
    double residentAt300 = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto start = Clock::now();
        lists.showInFront(random() % block.size());
        glFinish();
        us.push_back(1e6 * seconds(start, Clock::now()));
        if (i + 1 == 300) residentAt300 = residentMiB();
    }
    std::sort(us.begin(), us.end());
    std::printf(
        "new front glyph median %.0f us, 95th percentile %.0f us, max %.0f us (%zu picks)\n",
        us[us.size() / 2], us[us.size() * 95 / 100], us.back(), us.size());
    // Six hours of the program's picks: memory levels off, it does not climb.
    std::printf("resident        %.1f MiB after 300 picks, %.1f MiB after 3,000, %.1f MiB peak\n",
                residentAt300, residentMiB(), peakResidentMiB());
    return glGetError() == GL_NO_ERROR ? 0 : 1;
}
