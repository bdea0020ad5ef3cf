// How finely the wall's glyphs must be built for the window they are seen in:
// flattened curves that stray at most half a pixel from the true outline at
// the nearest wall glyph on screen. Pure arithmetic on the projection the
// window sets (frame.h) and the wall's poses over its whole sway; no GL here.
#pragma once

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

} // namespace scene
