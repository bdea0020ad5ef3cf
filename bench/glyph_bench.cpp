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

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Resident set size now and at its peak, MiB (from /proc, Linux only).
double residentMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024;
    return -1;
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

// The hanzi block of GB2312, rows B0 to F7. The last five places of row D7
// (D7FA-D7FE) are unassigned, so they are left out: 6,763 codes.
std::vector<std::uint16_t> hanziBlock() {
    std::vector<std::uint16_t> codes;
    for (int high = 0xB0; high <= 0xF7; ++high)
        for (int low = 0xA1; low <= 0xFE; ++low)
            if (!(high == 0xD7 && low >= 0xFA))
                codes.push_back(static_cast<std::uint16_t>(high << 8 | low));
    return codes;
}

// Compiles the codes into lists from GlyphListBase on and prints the figures.
int compileAndReport(const std::vector<std::uint16_t>& codes) {
    BenchContext gl;
    if (!gl.ok()) return 1;
    const double before = residentMiB("VmRSS:");
    const auto start = Clock::now();
    const glyphs::Typeface typeface = glyphs::findTypeface({"SimSun", glyphs::GB2312_CHARSET, -16});
    const auto found = Clock::now();
    glyphs::GlyphLists lists = glyphs::compileGlyphLists(typeface, codes, glyphs::GlyphListBase);
    glFinish();
    const auto done = Clock::now();
    const double total = seconds(start, done);
    std::printf("typeface        %s (%s)\n", typeface.family.c_str(), typeface.file.c_str());
    std::printf("codes           %zu (%zu distinct solids, %zu lists made at start)\n",
                codes.size(), lists.solidCount(), std::min(codes.size(), glyphs::kEagerGlyphLists));
    std::printf("typeface lookup %.3f s\n", seconds(start, found));
    std::printf("lists compiled  %.3f s\n", seconds(found, done));
    std::printf("start to last   %.3f s  (%.1f us per code)\n", total, 1e6 * total / codes.size());
    std::printf("resident        %.1f MiB before, %.1f MiB after, %.1f MiB peak\n", before,
                residentMiB("VmRSS:"), residentMiB("VmHWM:"));
    // The last list, as the front glyph would ask for it on first use.
    const auto lateStart = Clock::now();
    lists.ensureList(codes.size() - 1);
    glFinish();
    std::printf("last list       %.1f us to make on first use\n",
                1e6 * seconds(lateStart, Clock::now()));
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        std::printf("GL error 0x%x\n", error);
        return 1;
    }
    const bool allLists = glIsList(glyphs::GlyphListBase) &&
                          glIsList(glyphs::GlyphListBase + static_cast<GLuint>(codes.size()) - 1);
    std::printf("first and last list exist: %s\n", allLists ? "yes" : "NO");
    return allLists ? 0 : 1;
}

// Every glyph of the block, built once more on one thread: triangle counts,
// and no tessellator error, for the figures and as a check.
int checkBlockMeshes(const std::vector<std::uint16_t>& codes) {
    const glyphs::Typeface typeface = glyphs::findTypeface({"SimSun", glyphs::GB2312_CHARSET, -16});
    glyphs::GlyphMeshBuilder builder(typeface);
    glyphs::GbkDecoder decoder;
    std::size_t minTris = SIZE_MAX, maxTris = 0, total = 0, outside = 0, failed = 0;
    std::uint16_t minCode = 0, maxCode = 0;
    const auto start = Clock::now();
    for (std::uint16_t code : codes) {
        try {
            const glyphs::GlyphMesh mesh = builder.build(builder.glyphIndex(decoder.decode(code)));
            const std::size_t tris = mesh.triangleCount();
            total += tris;
            if (tris < minTris) minTris = tris, minCode = code;
            if (tris > maxTris) maxTris = tris, maxCode = code;
            if (tris < 100 || tris > 2400) {
                ++outside;
                std::printf("  %04X: %zu triangles\n", code, tris);
            }
        } catch (const std::exception& e) {
            ++failed;
            std::printf("  %04X: %s\n", code, e.what());
        }
    }
    const double oneCore = seconds(start, Clock::now());
    std::printf("one core        %.1f us per glyph (mesh only)\n", 1e6 * oneCore / codes.size());
    std::printf("triangles       min %zu (%04X), avg %.1f, max %zu (%04X)\n", minTris, minCode,
                static_cast<double>(total) / codes.size(), maxTris, maxCode);
    std::printf("outside 100-2,400 triangles: %zu; build failures: %zu\n", outside, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int benchGlyphBlock() {
    const std::vector<std::uint16_t> codes = hanziBlock();
    // The one-core pass first, on a fresh heap: after the GL compile the
    // allocator is fragmented and the tessellator's many small blocks cost more.
    const int status = checkBlockMeshes(codes);
    return status | compileAndReport(codes);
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

int benchGlyphEager() {
    // One code repeated, so the one solid costs nothing and the time is the
    // per-code lists alone; each bound in a fresh context.
    const std::vector<std::uint16_t> codes(262144, 0xB0A1);
    const glyphs::Typeface typeface = glyphs::findTypeface({"SimSun", glyphs::GB2312_CHARSET, -16});
    for (std::size_t eager : {4096u, 16384u, 32768u, 65536u, 131072u, 262144u}) {
        BenchContext gl;
        if (!gl.ok()) return 1;
        const auto start = Clock::now();
        glyphs::compileGlyphLists(typeface, codes, glyphs::GlyphListBase, eager);
        glFinish();
        const double total = seconds(start, Clock::now());
        std::printf("%7zu lists at start: %.3f s (%.2f us per list)\n", eager, total,
                    1e6 * total / eager);
    }
    return 0;
}
