// Outline flattening: a glyph's outline as the system's outline source walks
// it (lines, conic and cubic Bezier curves) turned into closed polygons, the
// first step of building a solid (glyph_mesh.h).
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

#include "glyphs/vec2.h"

namespace glyphs {

// One outline point after flattening, in design units.
struct OutlinePoint {
    double x;
    double y;
    bool smooth; // on a curve (or a tangent-continuous joint): side normals blend here
};
using OutlineContour = std::vector<OutlinePoint>;

// Follows one outline as its source walks it, contour after contour, and
// writes the flattened contours into `contours` (cleared first, so a caller
// can keep one vector and reuse its memory). A contour starts with moveTo
// and may end either back at its start or anywhere: it is closed either way.
class FlatteningPen {
public:
    FlatteningPen(std::vector<OutlineContour>& contours, double toleranceUnits);

    void moveTo(Vec2 p);
    void lineTo(Vec2 p);
    void conicTo(Vec2 control, Vec2 p);
    void cubicTo(Vec2 control1, Vec2 control2, Vec2 p);
    // Closes the last contour; call once the outline is walked.
    void finish();

private:
    void leave(Vec2 tangentOut);
    void append(Vec2 p, bool smooth);

    std::vector<OutlineContour>& contours_;
    double tolerance_; // design units
    Vec2 at_{};
    Vec2 tangentIn_{}; // tangent arriving at the pen point, for joint smoothness
    bool contourHasSegment_ = false;
    Vec2 firstTangentOut_{};
};

} // namespace glyphs
