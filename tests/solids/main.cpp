// vastreme_solids FACE CODEPOINT...: builds the solid of each character
// (given as hexadecimal code points, which every system passes alike) from FACE, at the wall's and
// the front glyph's fineness, and prints one line per character and fineness:
//   U+554A wall <triangles> <front face area, em^2> <advance, em>
// The same source is built on Linux (FreeType outlines) and on Windows (GDI
// outlines, run under Wine), so a test can hold the two systems' solids
// side by side.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "glyphs/glyph_mesh.h"
#include "glyphs/typeface.h"
#include "scene/fineness.h"

namespace {

// Area of the front cap: the triangles in z = 0, seen from +z.
double frontArea(const glyphs::GlyphMesh& mesh) {
    double area = 0;
    for (std::size_t k = 0; k + 2 < mesh.sideStart; k += 3) {
        const float* a = mesh.vertices[mesh.indices[k]].position;
        const float* b = mesh.vertices[mesh.indices[k + 1]].position;
        const float* c = mesh.vertices[mesh.indices[k + 2]].position;
        if (a[2] != 0 || b[2] != 0 || c[2] != 0) continue;
        area += ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
    }
    return area;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vastreme_solids FACE CODEPOINT...\n");
        return 2;
    }
    try {
        const glyphs::Typeface face = glyphs::findTypeface({argv[1], GB2312_CHARSET, -16});
        glyphs::GlyphMeshBuilder builder(face);
        const struct {
            const char* name;
            double tolerance;
        } finenesses[] = {{"wall", glyphs::kWallToleranceEm}, {"front", scene::kFrontToleranceEm}};
        for (int a = 2; a < argc; ++a) {
            const auto c = static_cast<char32_t>(std::strtoul(argv[a], nullptr, 16));
            for (const auto& f : finenesses) {
                const glyphs::GlyphMesh mesh = builder.build(builder.glyphIndex(c), f.tolerance);
                std::printf("U+%04X %s %zu %.6f %.6f\n", static_cast<unsigned>(c), f.name,
                            mesh.triangleCount(), frontArea(mesh), mesh.advance);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vastreme_solids: %s\n", error.what());
        return 1;
    }
    return 0;
}
