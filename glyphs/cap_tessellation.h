// Cap tessellation: a glyph's flattened contours turned into its cap, the
// clean loops that bound the filled area and the triangles that fill them,
// repaired so that the sides built along the loops meet the cap edge to edge.
// The second step of building a solid (glyph_mesh.h), after the outline
// flattening and before the extrusion.
//
// Units: grid steps of 2^-20 em (kGridPerEm), held as whole numbers in
// doubles. Every grid point below 16 em is exactly a float, so the mesh holds
// the very points the repair judged, and orientation tests on them are exact
// in doubles (coordinate differences under 2^25, products under 2^50). A grid
// step is a thousandth of a design unit, far below any flattening tolerance.
//
// In:  the flattened contours (outline_flattening.h, design units, any
//      overlaps and windings the face uses), and the grid steps per design
//      unit.
// Out: a CapMesh, in the plane z = 0 seen from +z:
//      - loops: the boundary of the area the contours fill under the
//        non-zero rule, each a cycle of point numbers with the interior on
//        its left: outer loops counter-clockwise, holes clockwise. No loop
//        has a zero-length edge; a point within a grid step of the straight
//        line between its neighbours is left out unless another loop also
//        passes through it.
//      - triangles: fill exactly that area, each counter-clockwise.
//        Triangles the tessellator leaves flat or clockwise are repaired
//        away: the one across the long edge is split instead, or, on the
//        rim, the loop passes through the middle point.
//      - points: every point a loop or a triangle uses, loops' points first
//        in loop order, then those only the fill added.
// Invariant: every loop edge is an edge of exactly one triangle, running the
// same way, so sides built along the loops meet the cap edge to edge and the
// solid closes with no crack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "glyphs/outline_flattening.h"

namespace glyphs {

inline constexpr double kGridPerEm = 1 << 20;

// A cap vertex: where it stands on the grid, and whether the outline runs on
// smoothly through it (so the sides blend their normals there).
struct CapPoint {
    double x; // grid steps
    double y; // grid steps
    bool smooth;
};

using CapTriangle = std::array<std::uint32_t, 3>; // point numbers, counter-clockwise

struct CapMesh {
    std::vector<CapPoint> points;
    std::vector<std::vector<std::uint32_t>> loops; // point numbers, interior on the left
    std::vector<CapTriangle> triangles;
};

// Runs the GLU tessellator twice: once for the loops alone (its boundary
// pass, which resolves overlaps and orients them), once to fill those loops.
// Not thread-safe: each builder owns one.
class CapTessellator {
public:
    CapTessellator(); // throws std::runtime_error when GLU gives no tessellator
    ~CapTessellator();
    CapTessellator(const CapTessellator&) = delete;
    CapTessellator& operator=(const CapTessellator&) = delete;

    // The cap of the contours, written into caps (whose memory is reused).
    // glyphIndex only names the glyph in the message of the
    // std::runtime_error thrown when the tessellator reports an error.
    void tessellate(const std::vector<OutlineContour>& contours, double gridPerUnit,
                    unsigned glyphIndex, CapMesh& caps);

    // How often the tessellator split edges where contours cross or touch,
    // during the last tessellate (a check that test glyphs exercise that path).
    std::size_t lastCombineCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace glyphs
