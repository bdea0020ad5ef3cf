// Extruded glyph solids as plain data, built from the typeface's outlines
// (outline_source.h) with the GLU tessellator, with no GL context needed.
//
// A build takes four steps, each in a file of its own with its contract at
// the top; read them in this order:
//   1. outline_flattening.h: the outline's curves cut into closed polygons;
//   2. outline_simplification.h: points the tolerance cannot tell apart
//      from their neighbours' straight line left out;
//   3. cap_tessellation.h: those polygons made into clean loops and filled
//      with triangles, the cap;
//   4. extrusion.h: the cap copied to the front and back planes and joined
//      by sides along every loop.
//
// Units: 1 unit = 1 em (design units divided by the face's units per em).
// Positions are multiples of 2^-20 em, so the floats hold them exactly and
// no triangle that was counter-clockwise when built turns flat in float.
// The solid's front face lies in z = 0 with normal (0, 0, 1), its back face in
// z = -kExtrusion with normal (0, 0, -1), and sides join them along every
// outline edge with unit normals perpendicular to z, pointing out of the solid
// (smooth along curves, sharp at corners). Every triangle is counter-clockwise
// seen from outside. The glyph's pen starts at x = 0; the advance says how
// far along +x the next glyph starts.
//
// A solid may leave its back cap out (Back::open) when no eye can ever be
// behind its back plane: then the only edges that meet one triangle are the
// back rim, and culling back faces still draws exactly what the closed solid
// would.
//
// Glyph index 0, which a face gives for any character it lacks (and
// glyphIndex gives for a code that is no character), builds an empty solid
// one em wide, whatever the face's own missing glyph looks like: every such
// code is an empty cell, so the glyphs after it in a row keep their places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "glyphs/outline_flattening.h"
#include "glyphs/typeface.h"

namespace glyphs {

inline constexpr float kExtrusion = 0.2f; // depth of the solid, em

inline constexpr float kMissingAdvance = 1.0f; // width of glyph 0's empty cell, em

// How far a flattened curve may stray from the true outline, em, for the
// wall's solids where nothing says otherwise: half a pixel at the wall's
// nearest cell in a 1920 x 1080 window. The wall's fineness follows the
// window and the front glyph's is set by the scene (scene/fineness.h); the
// lists are told both.
inline constexpr double kWallToleranceEm = 1.0 / 256;

// Whether a solid has its back cap.
enum class Back { capped, open };

// Side faces no eye ever sees, by the direction of their outward normal in
// the glyph's plane: angles (radians, counter-clockwise from +x) from `from`
// to `to`, going counter-clockwise; empty when `from` == `to`. A wall cell
// is always seen from below and in front, so the sides facing up and back
// are culled in every frame; a solid may leave them out altogether.
struct HiddenSides {
    double from = 0;
    double to = 0;
    bool empty() const { return from == to; }
    bool holds(double angle) const;
};

// The sides hidden in both a and b: the overlap of the two arcs (each under
// half a turn), for a solid drawn in several cells.
HiddenSides commonHiddenSides(HiddenSides a, HiddenSides b);

// How the caps are cut into triangles: reshaped toward fat triangles
// (glyphs/cap_shape.h), or as the tessellator left them (kept to compare
// against: same outline, same pixels, more rasteriser work).
enum class CapShape { reshaped, asTessellated };

// Whether the flattened outline is thinned before the caps are cut
// (glyphs/outline_simplification.h), or kept point for point (to compare
// against: the picture as every flattened point drew it).
enum class OutlinePoints { simplified, asFlattened };

// How far simplification may move the flattened outline, as a share of the
// flattening tolerance: together within 1.5 times the tolerance of the true
// outline. A whole tolerance changed 2.5 to 3% of the lit pixels of the
// default window's frame; half of it, under 2%.
inline constexpr double kSimplifyShare = 0.5;

// Normal before position: the layout of GL_N3F_V3F interleaved arrays.
struct MeshVertex {
    float normal[3];
    float position[3];
};

struct GlyphMesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices; // three per triangle
    // indices[0, sideStart) are the caps; from sideStart on come the sides,
    // one quad (a, a+1, b+1, a, b+1, b) per outline edge, where a and b are
    // front vertices and a+1, b+1 the back vertices behind them, edge after
    // edge around each loop, so a run of quads sharing their b and the next
    // a can be drawn as one strip.
    std::size_t sideStart = 0;
    float advance = 0;        // em, along +x
    Back back = Back::capped; // open: the caps are the front face alone
    std::size_t triangleCount() const { return indices.size() / 3; }
};

// Builds solids from one face. Not thread-safe: each worker owns a builder
// (its own outline source and tessellator).
class GlyphMeshBuilder {
public:
    explicit GlyphMeshBuilder(const Typeface& typeface);
    ~GlyphMeshBuilder();
    GlyphMeshBuilder(const GlyphMeshBuilder&) = delete;
    GlyphMeshBuilder& operator=(const GlyphMeshBuilder&) = delete;

    // The face's glyph for a Unicode character, or 0 (the face's missing
    // glyph) when the face has none or character is 0.
    unsigned glyphIndex(char32_t character) const;

    // The glyph's advance along +x, em, without building it; kMissingAdvance
    // for glyph 0.
    float advance(unsigned glyphIndex) const;

    unsigned unitsPerEm() const;

    // The glyph's contours, in design units, curves flattened to within
    // toleranceEm of the true outline, repeated and closing points dropped,
    // contours of under three points dropped. Valid until the next call on
    // this builder.
    const std::vector<OutlineContour>& flatten(unsigned glyphIndex, double toleranceEm);

    // The extruded solid of a glyph, its curves flattened to within
    // toleranceEm and, unless told otherwise, its outline simplified within
    // kSimplifyShare of that, with or without its back cap; for glyph 0 no triangles and
    // an advance of kMissingAdvance. Throws std::runtime_error when the
    // outline source cannot load the glyph or the tessellator reports an error.
    // Side quads whose outward normal lies in `hidden` are left out: an open
    // solid is then watertight no more, but draws with culling what it drew.
    GlyphMesh build(unsigned glyphIndex, double toleranceEm, Back back = Back::capped,
                    CapShape capShape = CapShape::reshaped,
                    OutlinePoints outline = OutlinePoints::simplified, HiddenSides hidden = {});

    // How often the tessellator split edges where contours cross or touch,
    // during the last build (a check that test glyphs exercise that path).
    std::size_t lastCombineCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The solid of a glyph, or an empty cell of the glyph's width when the face
// cannot give one: a broken glyph must not stop the others being drawn.
GlyphMesh buildSolidOrEmptyCell(GlyphMeshBuilder& builder, unsigned glyph, double toleranceEm,
                                Back back, CapShape capShape, OutlinePoints outline,
                                HiddenSides hidden = {});

} // namespace glyphs
