// Outline simplification: the flattened contours (outline_flattening.h)
// thinned to the points that matter at the solid's tolerance, the step
// between flattening and cap tessellation (glyph_mesh.h). A glyph's straight
// strokes and gentle curves carry many points that a pixel cannot tell from
// the line between their neighbours; each costs the cap triangles and the
// sides a quad.
//
// Units: design units of the face, in and out.
// Contract, on return:
// - a point is left out only when every point left out between the two kept
//   neighbours lies less than toleranceUnits from the straight line (the
//   segment) joining them: the outline moves by less than the tolerance;
//   and only when that segment turns by less than 10 degrees from each edge
//   it replaces, so the sides along it keep their light and a side seen
//   nearly edge-on stays in view or out of it as it was; and only when the
//   area between the points left out and the segment is under a quarter of
//   the tolerance times the segment's length (the cuts along a curve all fall
//   on one side; this keeps their sum near the flattening's own);
// - no contour falls below three points; a whole contour is left out only
//   when the area it encloses is under toleranceUnits squared;
// - a new edge never crosses or touches an edge of any contour, nor passes
//   on the other side of any point: a simple contour stays simple, and
//   contours that neither crossed nor touched still do not. Contours that
//   already overlap (as some faces draw them) stay as they are where the
//   check cannot vouch for them;
// - kept points keep their order, position and smoothness.
#pragma once

#include <cstddef>
#include <vector>

#include "glyphs/outline_flattening.h"

namespace glyphs {

// Thins the contours in place within toleranceUnits; returns how many points
// were left out (those of dropped contours included). Points are taken out
// least deviation first, so what is left follows the outline's shape.
std::size_t simplifyOutline(std::vector<OutlineContour>& contours, double toleranceUnits);

} // namespace glyphs
