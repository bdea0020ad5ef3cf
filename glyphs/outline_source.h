// Where a glyph's outline comes from: the system's own font machinery,
// FreeType on Linux (outline_source_freetype.cpp) and GDI on Windows
// (outline_source_gdi.cpp). Everything after the outline, from flattening
// on, is the same code on both, so both build the same solids.
//
// Units: design units of the face (no scaling, no hinting).
#pragma once

#include <memory>

#include "glyphs/outline_flattening.h"
#include "glyphs/typeface.h"

namespace glyphs {

// One face's outlines. Not thread-safe: each builder owns one.
class OutlineSource {
public:
    // Throws std::runtime_error when the face cannot be opened or has no
    // scalable outlines.
    explicit OutlineSource(const Typeface& typeface);
    ~OutlineSource();
    OutlineSource(const OutlineSource&) = delete;
    OutlineSource& operator=(const OutlineSource&) = delete;

    // The face's glyph for a Unicode character, or 0 when it has none or
    // character is 0.
    unsigned glyphIndex(char32_t character) const;
    // The glyph's advance along +x, design units.
    double advance(unsigned glyphIndex) const;
    unsigned unitsPerEm() const;
    // Walks the glyph's outline into the pen, contour after contour, and
    // finishes it. Throws std::runtime_error when the glyph has no outline.
    void trace(unsigned glyphIndex, FlatteningPen& pen);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glyphs
