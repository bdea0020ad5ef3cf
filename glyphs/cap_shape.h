// Reshaping a glyph cap's triangles toward fat ones, as plain data with no
// GL: the tessellator fills a cap with fans and strips of long slivers, and a
// software rasteriser pays for a sliver's length and for every 4 x 4 block it
// grazes, far beyond the pixels it covers.
//
// reshapeCap turns the triangulation into the constrained Delaunay one by
// edge flips (Lawson's): an edge shared by two triangles whose fourth corner
// lies strictly inside the first's circumcircle is replaced by the quad's
// other diagonal. Its contract, on return:
// - the same points (nothing is read from or added to `points`), the same
//   number of triangles, each still counter-clockwise (positive area);
// - every constraint edge, and every edge with a triangle on one side only
//   (the rim), is still there, running the same way: a flip never crosses
//   one, so the caps still meet their side faces edge to edge;
// - the triangles cover exactly the same area (a flip stays inside its quad,
//   and only strictly convex quads are flipped, so none turns flat);
// - the smallest angle of the worst triangle never gets smaller (each flip
//   raises the smallest of the six angles of its quad).
// Points are grid positions (cap_tessellation.h): whole numbers of magnitude
// at most kCapGridLimit,
// so orientation and in-circle tests are exact (128-bit integers) and the
// flips end. When a point is off the grid, the triangles are left as given.
// Triangles that are flat or clockwise on entry are left alone, as are the
// edges they share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "glyphs/cap_tessellation.h"

namespace glyphs {

using CapEdge = std::array<std::uint32_t, 2>; // an edge that must stay, either direction

// Largest coordinate magnitude the exact tests take: 256 em on the 2^-20 em grid.
inline constexpr double kCapGridLimit = double(1 << 28);

// Flips the triangles' shared edges until every one that is not a constraint
// meets the empty-circle test; returns how many flips it made.
std::size_t reshapeCap(std::span<const CapPoint> points, std::span<const CapEdge> constraints,
                       std::vector<CapTriangle>& triangles);

// The same over a tessellated cap, its loops' edges the constraints.
std::size_t reshapeCap(CapMesh& cap);

// The smallest interior angle of any of the triangles, radians; pi/3 when
// there are none. A figure of how well shaped a cap is.
double smallestCapAngle(std::span<const CapPoint> points, std::span<const CapTriangle> triangles);

} // namespace glyphs
