// How finely the glyphs must be built for where the scene shows them:
// flattened curves that stray about half a pixel from the true outline where
// a glyph comes nearest the eye. The wall's fineness follows the window; the
// front glyph's is fixed. Pure arithmetic on the projection the window sets
// (frame.h) and the poses over the whole cycle (poses.h); no GL here.
#pragma once

#include <span>
#include <vector>

#include "glyphs/glyph_mesh.h"

namespace scene {

// Nearest depth, eye units along -z, at which any part of the wall can be
// seen in a width x height viewport over the sway: the front plane of the
// rows' box (kWallColumns em wide, each row's em box reaching 0.2 em below
// its baseline and 1 em above) clipped to the view. Parts outside the view
// do not count: a narrow window never shows the swayed corners.
double nearestWallDepth(int width, int height);

// Pixels an em spans across the line of sight at that depth: the
// projection's scale, (height / 2) / tan(half the field of view), over the
// depth. Off the
// axis, perspective stretches an error along the line of sight by up to 1 /
// cos of the angle off the axis (16% in 1920 x 1080's corners); level of
// detail is measured without it, as is usual.
double wallPixelsPerEm(int width, int height);

// The wall's flattening tolerance for a width x height viewport, em: a step
// 2^(-k/4), the coarsest within half a pixel at wallPixelsPerEm. `current` is
// the tolerance in use (0 for none) and is kept while it is within half a
// pixel and no coarser step would also be at a window kHysteresis times as
// large, so that a small resize back and forth changes nothing. Between
// 1/16 em (a tiny window) and 1/4096 em.
inline constexpr double kHysteresis = 1.15;
double wallToleranceEm(int width, int height, double current = 0);

// Nearest depth, eye units along -z, at which wall cell (row, column) can be
// seen over the sway: as nearestWallDepth for that cell's em box alone
// (column .. column + 1 along the row, the full-width glyph the layout
// assumes). Infinity for a cell that never comes into view.
double nearestCellDepth(int width, int height, int row, int column);

// Each wall cell's flattening tolerance, em, row after row (cell
// row * kWallColumns + column, the code it shows): chosen, stepped and held
// as wallToleranceEm chooses the whole wall's, at that cell's own nearest
// approach, so far rows get coarser steps. current[k] is cell k's tolerance
// in use (missing or 0: none). A cell never in view gets the coarsest step.
std::vector<double> wallCellTolerancesEm(int width, int height,
                                         std::span<const double> current = {});

// The sides of wall cell (row, column) that face away from the eye at every
// sway, by the direction of their outward normal in the glyph's plane: the
// eye is always below the wall's rows and in front, so sides facing up are
// culled in every frame. A margin of two degrees stays drawn.
glyphs::HiddenSides wallCellHiddenSides(int row, int column);
// The same for every wall cell, row after row, as the glyph lists take them.
std::vector<glyphs::HiddenSides> wallHiddenSides();

// Nearest depth, eye units along -z, that any part of the front glyph pair
// reaches over its cycle: the em box (0 .. 1 em along x, 0.2 em below the
// baseline to 1 em above, the extrusion's depth) of the glyph and of its
// twin, as the frame slides, rocks and spins them. About 1.87: the spin
// alone brings the box's far edge to 2, the rocks tilt a corner nearer.
double nearestFrontDepth();

// Pixels an em spans at that depth in a viewport `height` pixels high.
double frontPixelsPerEm(int height);

// The front glyph's flattening tolerance, em, the same whatever the window:
// its solid is built once per pick and kept through resizes. It is set for
// a viewport of 1080 lines, as the wall's default (glyphs::kWallToleranceEm)
// is, and kept at 1/1536 em as the program has always built it: within half
// a pixel wherever the spin alone brings the glyph (its far edge 2 units from
// the eye, 742 px per em, where half a pixel is 1/1484 em), 0.52 pixel at the
// corner the rocks bring nearest (frontPixelsPerEm(1080), 795 px per em).
// A taller viewport sees it proportionally coarser, a smaller one finer.
inline constexpr double kFrontToleranceEm = 1.0 / 1536;

} // namespace scene
