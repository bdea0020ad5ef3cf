// The extruded-glyph builder: walks a glyph's outline from the system's
// outline source and runs the four steps (flattening, simplification, cap
// tessellation, extrusion) over it.
#include "glyphs/glyph_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "glyphs/cap_shape.h"
#include "glyphs/cap_tessellation.h"
#include "glyphs/extrusion.h"
#include "glyphs/outline_flattening.h"
#include "glyphs/outline_simplification.h"
#include "glyphs/outline_source.h"

namespace glyphs {

// Scratch state that a build passes along: flatten fills contours, simplification thins them in
// place, the tessellator turns them into cap, and extrusion reads cap. Each build overwrites the
// last one's, so two threads must not share a builder, and contours handed out by flatten change
// with the next call.
struct GlyphMeshBuilder::Impl {
    explicit Impl(const Typeface& typeface) : source(typeface) {}

    OutlineSource source;
    CapTessellator tessellator;
    // Kept from build to build so their memory is reused.
    std::vector<OutlineContour> contours;
    CapMesh cap;
    std::size_t combineCount = 0;

    void flatten(unsigned glyphIndex, double toleranceEm) {
        // The pen empties contours when constructed, so glyphs never pile up. It measures in
        // design units: 1/256 em at 2048 units per em is a tolerance of 8.
        FlatteningPen pen(contours, toleranceEm * source.unitsPerEm());
        source.trace(glyphIndex, pen);
    }
};

bool HiddenSides::holds(double angle) const {
    if (empty()) return false;
    const double turn = 2 * std::numbers::pi;
    // std::remainder gives -pi to pi, so a negative result gains a turn to measure
    // counter-clockwise from `from`. From 3 to -3 spans 0.283: angle 3.1 lies 0.1 in and is held,
    // angle 0 lies 3.283 in and is not. `from` itself is held, `to` is not.
    const double span = std::remainder(to - from, turn) < 0 ? std::remainder(to - from, turn) + turn
                                                            : std::remainder(to - from, turn);
    double at = std::remainder(angle - from, turn);
    if (at < 0) at += turn;
    return at < span;
}

GlyphMeshBuilder::GlyphMeshBuilder(const Typeface& typeface)
    : impl_(std::make_unique<Impl>(typeface)) {}

GlyphMeshBuilder::~GlyphMeshBuilder() = default;

unsigned GlyphMeshBuilder::glyphIndex(char32_t character) const {
    return impl_->source.glyphIndex(character);
}

float GlyphMeshBuilder::advance(unsigned glyphIndex) const {
    if (glyphIndex == 0) return kMissingAdvance;
    return static_cast<float>(impl_->source.advance(glyphIndex) / impl_->source.unitsPerEm());
}

unsigned GlyphMeshBuilder::unitsPerEm() const {
    return impl_->source.unitsPerEm();
}

std::size_t GlyphMeshBuilder::lastCombineCount() const {
    return impl_->combineCount;
}

const std::vector<OutlineContour>& GlyphMeshBuilder::flatten(unsigned glyphIndex,
                                                             double toleranceEm) {
    impl_->flatten(glyphIndex, toleranceEm);
    return impl_->contours;
}

GlyphMesh GlyphMeshBuilder::build(unsigned glyphIndex, double toleranceEm, Back back,
                                  CapShape capShape, OutlinePoints outline, HiddenSides hidden) {
    Impl& m = *impl_;
    // Reset before the early returns, so glyph 0 or a space reports no splits instead of the
    // previous build's.
    m.combineCount = 0;
    // Not a character of this face: an empty cell, whatever the face's own
    // missing glyph looks like (often a box).
    if (glyphIndex == 0) {
        GlyphMesh empty;
        empty.advance = kMissingAdvance;
        return empty;
    }
    GlyphMesh mesh;
    mesh.advance = advance(glyphIndex);
    mesh.back = back;

    m.flatten(glyphIndex, toleranceEm);
    if (outline == OutlinePoints::simplified)
        simplifyOutline(m.contours, kSimplifyShare * toleranceEm * m.source.unitsPerEm());
    if (m.contours.empty()) return mesh; // a space: only the advance
    m.tessellator.tessellate(m.contours, kGridPerEm / m.source.unitsPerEm(), glyphIndex, m.cap);
    m.combineCount = m.tessellator.lastCombineCount();
    // Has to come before extrusion, which takes its triangles from the cap.
    if (capShape == CapShape::reshaped) reshapeCap(m.cap);
    extrude(m.cap, back, mesh, hidden);
    return mesh;
}

HiddenSides commonHiddenSides(HiddenSides a, HiddenSides b) {
    if (a.empty() || b.empty()) return {};
    const double turn = 2 * std::numbers::pi;
    const auto span = [&](HiddenSides h) {
        const double s = std::remainder(h.to - h.from, turn);
        return s < 0 ? s + turn : s;
    };
    // Moves b's start within half a turn of a's, so that plain max and min find the overlap. With
    // a from 3 to 4 and b from -3 to -2, b becomes 3.283 to 4.283 and the result is 3.283 to 4.
    const double bFrom = a.from + std::remainder(b.from - a.from, turn); // near a.from
    const double from = std::max(a.from, bFrom);
    const double to = std::min(a.from + span(a), bFrom + span(b));
    // Arcs that are apart or only touch share no side; equal ends read as empty.
    if (to <= from) return {};
    return {from, to};
}

GlyphMesh buildSolidOrEmptyCell(GlyphMeshBuilder& builder, unsigned glyph, double toleranceEm,
                                Back back, CapShape capShape, OutlinePoints outline,
                                HiddenSides hidden) {
    try {
        // Only std::runtime_error becomes an empty cell; other exceptions, such as std::bad_alloc,
        // pass to the caller.
        return builder.build(glyph, toleranceEm, back, capShape, outline, hidden);
    } catch (const std::runtime_error&) {
        GlyphMesh empty;
        try {
            // The width is asked for separately, since it may still be readable when the outline
            // or its tessellation failed.
            empty.advance = builder.advance(glyph);
        } catch (const std::runtime_error&) {
            empty.advance = 1; // one em: the row's later glyphs keep their places
        }
        return empty;
    }
}

} // namespace glyphs
