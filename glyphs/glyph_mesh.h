// Extruded glyph solids as plain data, built from the typeface's outlines
// with FreeType and the GLU tessellator, with no GL context needed.
//
// Units: 1 unit = 1 em (design units divided by the face's units per em).
// The solid's front face lies in z = 0 with normal (0, 0, 1), its back face in
// z = -kExtrusion with normal (0, 0, -1), and side walls join them along every
// outline edge with unit normals perpendicular to z, pointing out of the solid
// (smooth along curves, sharp at corners). Every triangle is counter-clockwise
// seen from outside. The glyph's pen starts at x = 0; the advance says how
// far along +x the next glyph starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "glyphs/typeface.h"

namespace glyphs {

inline constexpr float kExtrusion = 0.2f; // depth of the solid, em

// Normal before position: the layout of GL_N3F_V3F interleaved arrays.
struct MeshVertex {
    float normal[3];
    float position[3];
};

struct GlyphMesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices; // three per triangle
    float advance = 0;                  // em, along +x
    std::size_t triangleCount() const { return indices.size() / 3; }
};

// One outline point after flattening, in design units.
struct OutlinePoint {
    double x;
    double y;
    bool smooth; // on a curve (or a tangent-continuous joint): side normals blend here
};
using OutlineContour = std::vector<OutlinePoint>;

// Builds solids from one face. Not thread-safe: each worker owns a builder
// (its own FreeType face and tessellator).
class GlyphMeshBuilder {
public:
    explicit GlyphMeshBuilder(const Typeface& typeface);
    ~GlyphMeshBuilder();
    GlyphMeshBuilder(const GlyphMeshBuilder&) = delete;
    GlyphMeshBuilder& operator=(const GlyphMeshBuilder&) = delete;

    // The face's glyph for a Unicode character, or 0 (the face's missing
    // glyph) when the face has none or character is 0.
    unsigned glyphIndex(char32_t character) const;

    // The glyph's advance along +x, em, without building it.
    float advance(unsigned glyphIndex) const;

    unsigned unitsPerEm() const;

    // The glyph's contours, curves flattened to within one design unit,
    // repeated and closing points dropped, contours of under three points
    // dropped. Valid until the next call on this builder.
    const std::vector<OutlineContour>& flatten(unsigned glyphIndex);

    // The extruded solid of a glyph. Throws std::runtime_error when FreeType
    // cannot load the glyph or the tessellator reports an error.
    GlyphMesh build(unsigned glyphIndex);

    // How often the tessellator split edges where contours cross or touch,
    // during the last build (a check that test glyphs exercise that path).
    std::size_t lastCombineCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glyphs
