// The extruded-glyph builder: loads a glyph's outline from the face and runs
// the three steps (flattening, cap tessellation, extrusion) over it.
#include "glyphs/glyph_mesh.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <stdexcept>
#include <string>

#include "glyphs/cap_shape.h"
#include "glyphs/cap_tessellation.h"
#include "glyphs/extrusion.h"
#include "glyphs/outline_flattening.h"

namespace glyphs {

struct GlyphMeshBuilder::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    CapTessellator tessellator;
    // Kept from build to build so their memory is reused.
    std::vector<OutlineContour> contours;
    CapMesh cap;
    std::size_t combineCount = 0;

    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    void loadOutline(unsigned glyphIndex) {
        if (FT_Load_Glyph(face, glyphIndex,
                          FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            throw std::runtime_error("FreeType cannot load glyph " + std::to_string(glyphIndex));
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            throw std::runtime_error("glyph " + std::to_string(glyphIndex) + " has no outline");
    }

    void flatten(double toleranceEm) {
        flattenOutline(face->glyph->outline, toleranceEm * face->units_per_EM, contours);
    }
};

GlyphMeshBuilder::GlyphMeshBuilder(const Typeface& typeface) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("FreeType cannot start");
    if (FT_New_Face(impl_->library, typeface.file.c_str(), typeface.faceIndex, &impl_->face) != 0)
        throw std::runtime_error("FreeType cannot open " + typeface.file.string());
    if (!FT_IS_SCALABLE(impl_->face) || impl_->face->units_per_EM == 0)
        throw std::runtime_error(typeface.file.string() + " has no outlines");
}

GlyphMeshBuilder::~GlyphMeshBuilder() = default;

unsigned GlyphMeshBuilder::glyphIndex(char32_t character) const {
    return character ? FT_Get_Char_Index(impl_->face, character) : 0;
}

float GlyphMeshBuilder::advance(unsigned glyphIndex) const {
    if (glyphIndex == 0) return kMissingAdvance;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(impl_->face, glyphIndex, FT_LOAD_NO_SCALE, &advance) != 0)
        throw std::runtime_error("FreeType has no advance for glyph " + std::to_string(glyphIndex));
    return static_cast<float>(static_cast<double>(advance) / impl_->face->units_per_EM);
}

unsigned GlyphMeshBuilder::unitsPerEm() const {
    return impl_->face->units_per_EM;
}

std::size_t GlyphMeshBuilder::lastCombineCount() const {
    return impl_->combineCount;
}

const std::vector<OutlineContour>& GlyphMeshBuilder::flatten(unsigned glyphIndex,
                                                             double toleranceEm) {
    impl_->loadOutline(glyphIndex);
    impl_->flatten(toleranceEm);
    return impl_->contours;
}

GlyphMesh GlyphMeshBuilder::build(unsigned glyphIndex, double toleranceEm, Back back,
                                  CapShape capShape) {
    Impl& m = *impl_;
    m.combineCount = 0;
    // Not a character of this face: an empty cell, whatever the face's own
    // missing glyph looks like (often a box).
    if (glyphIndex == 0) {
        GlyphMesh empty;
        empty.advance = kMissingAdvance;
        return empty;
    }
    m.loadOutline(glyphIndex);
    GlyphMesh mesh;
    mesh.advance = static_cast<float>(double(m.face->glyph->advance.x) / m.face->units_per_EM);
    mesh.back = back;

    m.flatten(toleranceEm);
    if (m.contours.empty()) return mesh; // a space: only the advance
    m.tessellator.tessellate(m.contours, kGridPerEm / m.face->units_per_EM, glyphIndex, m.cap);
    m.combineCount = m.tessellator.lastCombineCount();
    if (capShape == CapShape::reshaped) reshapeCap(m.cap);
    extrude(m.cap, back, mesh);
    return mesh;
}

} // namespace glyphs
