// Outlines from FreeType: the face file fontconfig found, loaded unscaled and
// unhinted, walked by FreeType's own decomposition.
#include "glyphs/outline_source.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <stdexcept>
#include <string>

namespace glyphs {

namespace {

Vec2 toVec(const FT_Vector* v) {
    return {static_cast<double>(v->x), static_cast<double>(v->y)};
}

// The untyped pointer is the pen address that trace hands to FT_Outline_Decompose, so the cast
// holds only while trace passes a FlatteningPen there.
FlatteningPen& penOf(void* user) {
    return *static_cast<FlatteningPen*>(user);
}

// FreeType's walk steers the pen; shift 0 and delta 0 keep design units.
const FT_Outline_Funcs kPenMoves = {
    [](const FT_Vector* to, void* user) {
        penOf(user).moveTo(toVec(to));
        // Zero lets the walk go on; any other value would stop it and make trace throw.
        return 0;
    },
    [](const FT_Vector* to, void* user) {
        penOf(user).lineTo(toVec(to));
        return 0;
    },
    [](const FT_Vector* c, const FT_Vector* to, void* user) {
        penOf(user).conicTo(toVec(c), toVec(to));
        return 0;
    },
    [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        penOf(user).cubicTo(toVec(c1), toVec(c2), toVec(to));
        return 0;
    },
    0,
    0,
};

} // namespace

struct OutlineSource::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face goes first, because closing the library also frees the faces it still holds. The
    // null checks cover a constructor that threw halfway.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

OutlineSource::OutlineSource(const Typeface& typeface) : impl_(std::make_unique<Impl>()) {
    // impl_ is already built here, so a throw from this body still frees whatever was opened,
    // although ~OutlineSource does not run.
    if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("FreeType cannot start");
    if (FT_New_Face(impl_->library, typeface.file.c_str(), typeface.faceIndex, &impl_->face) != 0)
        throw std::runtime_error("FreeType cannot open " + typeface.file.string());
    if (!FT_IS_SCALABLE(impl_->face) || impl_->face->units_per_EM == 0)
        throw std::runtime_error(typeface.file.string() + " has no outlines");
}

OutlineSource::~OutlineSource() = default;

unsigned OutlineSource::glyphIndex(char32_t character) const {
    return character ? FT_Get_Char_Index(impl_->face, character) : 0;
}

double OutlineSource::advance(unsigned glyphIndex) const {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(impl_->face, glyphIndex, FT_LOAD_NO_SCALE, &advance) != 0)
        throw std::runtime_error("FreeType has no advance for glyph " + std::to_string(glyphIndex));
    // With FT_LOAD_NO_SCALE the advance comes in whole design units, not 16.16 fixed point: 1000
    // means 1000, with no division by 65536.
    return static_cast<double>(advance);
}

unsigned OutlineSource::unitsPerEm() const {
    return impl_->face->units_per_EM;
}

void OutlineSource::trace(unsigned glyphIndex, FlatteningPen& pen) {
    FT_Face face = impl_->face;
    // Each load overwrites the face's one glyph slot, so the outline must be walked before the
    // next load.
    if (FT_Load_Glyph(face, glyphIndex,
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        throw std::runtime_error("FreeType cannot load glyph " + std::to_string(glyphIndex));
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        throw std::runtime_error("glyph " + std::to_string(glyphIndex) + " has no outline");
    // Between two neighbouring conic control points FreeType supplies the midpoint as the end of
    // the curve: controls at (0, 0) and (10, 0) give (5, 0).
    if (FT_Outline_Decompose(&face->glyph->outline, &kPenMoves, &pen) != 0)
        throw std::runtime_error("FreeType cannot walk a glyph outline");
    // Reached only after a full walk; when trace throws, the pen's last contour may be left
    // unclosed.
    pen.finish();
}

} // namespace glyphs
