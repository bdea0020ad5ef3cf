// Outline flattening: a glyph's outline as FreeType gives it (lines, conic
// and cubic Bezier curves) turned into closed polygons, the first step of
// building a solid (glyph_mesh.h).
//
// Units: design units of the face, in and out (no scaling, no hinting).
// In:  the glyph's outline and how far a flattened curve may stray from the
//      true one (toleranceUnits, design units).
// Out: one contour per outline contour, its points in outline order, each
//      curve cut into even steps of its parameter, few enough that every
//      chord lies within the tolerance.
// Invariants: no contour repeats its first point at its end (the closing
// edge is implied), no two neighbouring points are equal (no zero-length
// edge), and every contour has at least three points (shorter ones enclose
// no area and are dropped). A point is smooth where the outline runs on
// through it (inside a curve, or at a joint whose tangents turn by less than
// about 10 degrees); the extrusion blends side normals there.
#pragma once

#include <vector>

struct FT_Outline_; // FreeType's FT_Outline

namespace glyphs {

// One outline point after flattening, in design units.
struct OutlinePoint {
    double x;
    double y;
    bool smooth; // on a curve (or a tangent-continuous joint): side normals blend here
};
using OutlineContour = std::vector<OutlinePoint>;

// Flattens outline into contours (cleared first, so a caller can keep one
// vector and reuse its memory). Throws std::runtime_error when FreeType
// cannot walk the outline.
void flattenOutline(const FT_Outline_& outline, double toleranceUnits,
                    std::vector<OutlineContour>& contours);

} // namespace glyphs
