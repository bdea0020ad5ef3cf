// libFuzzer target: arbitrary bytes read as a glyph code file, decoded as
// GBK, and the first few distinct codes built into extruded solids, with the
// mesh contract checked on each. No GL: the meshes are plain data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"
#include "scene/fineness.h"
#include "tests/fixtures/fixtures.h"

namespace {

// Distinct codes built per input: enough to reach varied glyphs, few enough
// that an input costs milliseconds.
constexpr std::size_t kSolidsPerInput = 4;

// The face and its tools, opened once: libFuzzer calls the entry point
// millions of times, and a fontconfig lookup each time would be most of it.
struct FuzzState {
    glyphs::Typeface typeface;
    std::unique_ptr<glyphs::GlyphMeshBuilder> builder;
    std::unique_ptr<glyphs::GbkDecoder> decoder;
};
FuzzState* state = nullptr;

[[noreturn]] void broken(const char* what, std::uint16_t code) {
    std::fprintf(stderr, "contract broken for code %04X: %s\n", code, what);
    std::abort();
}

void checkMesh(const glyphs::GlyphMesh& mesh, std::uint16_t code) {
    if (mesh.indices.size() % 3 != 0) broken("index count not a multiple of 3", code);
    for (std::uint32_t index : mesh.indices)
        if (index >= mesh.vertices.size()) broken("index past the vertices", code);
    for (const glyphs::MeshVertex& v : mesh.vertices) {
        for (float f : v.position)
            if (!std::isfinite(f)) broken("position not finite", code);
        const float length = std::hypot(v.normal[0], v.normal[1], v.normal[2]);
        if (!(std::fabs(length - 1) < 1e-3f)) broken("normal not of unit length", code);
        const float z = v.position[2];
        if (z > 1e-6f || z < -glyphs::kExtrusion - 1e-6f) broken("vertex outside the slab", code);
    }
    if (!(mesh.advance >= 0 && mesh.advance < 4)) broken("advance out of range", code);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    state = new FuzzState;
    state->typeface = fixtures::programFace();
    state->builder = std::make_unique<glyphs::GlyphMeshBuilder>(state->typeface);
    state->decoder = std::make_unique<glyphs::GbkDecoder>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const glyphs::GlyphCodes file = glyphs::decodeGlyphCodes(std::span(data, size));
    if (file.codes.size() != size / 2 || file.oddTail != (size % 2 != 0))
        broken("decoded length", 0);
    std::vector<std::uint16_t> built;
    for (std::uint16_t code : file.codes) {
        if (built.size() == kSolidsPerInput) break;
        if (std::find(built.begin(), built.end(), code) != built.end()) continue;
        built.push_back(code);
        const char32_t character = state->decoder->decode(code);
        const unsigned glyph = state->builder->glyphIndex(character);
        if (character == 0 && glyph != 0) broken("no character but a glyph", code);
        checkMesh(state->builder->build(glyph, scene::kFrontToleranceEm), code);
    }
    return 0;
}
