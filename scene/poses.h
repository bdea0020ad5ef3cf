// Where things stand in a frame, as plain numbers: the front glyph's slide,
// rock and spin, the wall's sway and the selected wall glyph's bob. Pure
// functions of the phase (degrees, 0 <= angle < 720); no GL here, the frame
// code only hands these numbers to glTranslatef and glRotatef.
//
// Sines are taken in double on the float phase and rounded to float on
// return, because GL takes them as floats.
#pragma once

#include <cstdint>

namespace scene {

// The wall's grid: 13 rows (0 at the top) of 17 columns (0 at the left).
inline constexpr std::int32_t kWallRows = 13;
inline constexpr std::int32_t kWallColumns = 17;
inline constexpr std::int32_t kWallCells = kWallRows * kWallColumns; // 221

// Sideways offset of the front glyph from its place, world units along x.
// Slides in from +9 while angle <= 30 and out towards -9 once angle >= 690;
// exactly 0 at 30, at 690 and in between. t is rounded to float before
// squaring, as the glyph's path has always been drawn.
float frontSlideX(float angle);

// Rock of the front glyph about x: 20 sin(2 pi angle / 360), degrees,
// two periods per cycle.
float frontRockXDegrees(float angle);

// Rock of the front glyph about z: 20 sin(pi angle / 360), degrees,
// one period per cycle.
float frontRockZDegrees(float angle);

// Spin of the front glyph about y: angle - 90, degrees (edge-on at 0).
float frontSpinDegrees(float angle);

// The wall's sway about the vertical axis: 30 sin(pi angle / 360), degrees.
float wallSwayDegrees(float angle);

// The selected wall glyph's move along depth, world units (+z is towards the
// viewer): 1.8 sin((column + row) pi + 4 pi angle / 180). Neighbouring cells
// start their bob in opposite directions.
float wallBob(std::int32_t row, std::int32_t column, float angle);

// Whether wall cell `index` (row * 17 + column) bobs: it is the selected
// glyph, it is drawn at all (index < glyphCount) and it lies in the wall.
bool wallCellBobs(std::int32_t index, std::int32_t selectedGlyph, std::int32_t glyphCount);

} // namespace scene
