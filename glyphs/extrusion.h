// Extrusion: a glyph's cap made into a solid, the last step of building one
// (glyph_mesh.h), after the outline flattening and the cap tessellation.
//
// Units: em out (1 unit = 1 em); the cap comes in grid steps of 2^-20 em
// (cap_tessellation.h), and each point is turned into em once, exactly, so
// every face holds the very float the cap's repair judged.
// In:  the cap (loops and triangles, counter-clockwise from +z) and whether
//      the solid keeps its back cap.
// Out: the mesh's vertices and indices, appended in this order:
//      - the front cap at z = 0, normal (0, 0, 1), one vertex per cap point
//        in point order; then, capped, the back cap at z = -kExtrusion,
//        normal (0, 0, -1), in the same order;
//      - indices: the cap's triangles, each front triangle followed (capped)
//        by its back twin wound the other way; then, from sideStart on, the
//        sides: one quad (a, a+1, b+1, a, b+1, b) per loop edge, where a and
//        b are front vertices and a+1, b+1 the back vertices behind them,
//        edge after edge around each loop.
// Invariants: every triangle is counter-clockwise seen from outside; side
// normals are unit length, perpendicular to z and point out of the solid
// (the interior lies left of each loop edge). At a smooth point whose two
// edges turn by less than 60 degrees both edges share one blended normal (a
// curve shades smoothly); elsewhere each edge has its own (a sharp corner).
#pragma once

#include "glyphs/cap_tessellation.h"
#include "glyphs/glyph_mesh.h"

namespace glyphs {

// Appends the solid of caps to mesh (vertices, indices, sideStart); mesh's
// advance and back are the caller's to set.
// Side quads whose outward normal lies in `hidden` are left out.
void extrude(const CapMesh& caps, Back back, GlyphMesh& mesh, HiddenSides hidden = {});

} // namespace glyphs
