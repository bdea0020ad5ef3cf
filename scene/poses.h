// Where things stand in a frame, as plain numbers: the front glyph's slide,
// rock and spin, the wall's sway and the selected wall glyph's bob. Pure
// functions of the phase (degrees, 0 <= angle < 720); no GL here, the frame
// code only hands these numbers to glTranslatef and glRotatef.
//
// Sines are taken in double on the float phase and rounded to float on
// return, because GL takes them as floats.
#pragma once

#include <array>
#include <cstdint>

namespace scene {

using Point3 = std::array<double, 3>;

// The wall's grid: 13 rows (0 at the top) of 17 columns (0 at the left).
inline constexpr std::int32_t kWallRows = 13;
inline constexpr std::int32_t kWallColumns = 17;
inline constexpr std::int32_t kWallCells = kWallRows * kWallColumns; // 221

// Where the wall stands: a frame moved to kWallOrigin (eye coordinates),
// leaned back about x, swayed about y, and the rows' left end moved to
// kWallLeftX. Row r's baseline is at y = kWallRowStep r in that frame.
inline constexpr float kWallOrigin[3] = {0.0f, 5.5f, -23.0f};
inline constexpr float kWallLeanDegrees = -30.0f;
inline constexpr float kWallLeftX = -8.5f;
inline constexpr float kWallRowStep = -1.0f;
inline constexpr float kWallSwayAmplitudeDegrees = 30.0f;

// A point of the wall's frame (x along the rows from their left end, y up
// from the top row's baseline, z towards the viewer at rest; em) in eye
// coordinates, with the wall swayed by swayDegrees: the moves DrawGlyphGrid
// makes, in double.
Point3 wallPointToEye(float swayDegrees, Point3 p);
// A direction of the wall's frame in eye coordinates (the turns alone).
Point3 wallDirectionToEye(float swayDegrees, Point3 d);

// Where the front glyph pair stands, eye coordinates: the glyph's pen
// origin, about which it rocks and spins.
inline constexpr float kFrontOrigin[3] = {0.0f, -0.4f, -3.0f};

// A point of the front glyph's own frame (em, pen origin at 0, z towards
// the viewer before it spins) in eye coordinates at phase angle: the slide,
// rocks and spin drawFrame applies, in double. Its twin, turned half round,
// has (x, y, z) at (-x, y, -z) of this frame.
Point3 frontPointToEye(float angle, Point3 p);

// The front glyph slides in while angle <= 30 and out once angle >= 690.
inline constexpr float kSlideInUntil = 30.0f;
inline constexpr float kSlideOutFrom = 690.0f;

// Slide-out offset, world units along x, for angle >= 690: -t t with
// t = (angle - 690) / 10 rounded to float before squaring; 0 at 690, near -9
// at the end of the cycle.
float frontSlideOutX(float angle);

// Slide-in offset, world units along x, for angle <= 30: t t with
// t = (30 - angle) / 10 rounded to float; +9 at 0, 0 at 30.
float frontSlideInX(float angle);

// The front glyph's sideways offset from its place over the whole cycle:
// the slide of whichever stretch the angle is in, 0 in the middle.
float frontSlideX(float angle);

// Rock of the front glyph about x: 20 sin(2 pi angle / 360), degrees,
// two periods per cycle.
float frontRockXDegrees(float angle);

// Rock of the front glyph about z: 20 sin(pi angle / 360), degrees,
// one period per cycle.
float frontRockZDegrees(float angle);

// Spin of the front glyph about y: angle - 90, degrees (edge-on at 0).
float frontSpinDegrees(float angle);

// The wall's sway about the vertical axis: 30 sin(pi angle / 360), degrees,
// within +-kWallSwayAmplitudeDegrees.
float wallSwayDegrees(float angle);

// The selected wall glyph's move along depth, world units (+z is towards the
// viewer): 1.8 sin((column + row) pi + 4 pi angle / 180). Neighbouring cells
// start their bob in opposite directions.
float wallBob(std::int32_t row, std::int32_t column, float angle);

// Whether wall cell `index` (row * 17 + column) bobs: it is the selected
// glyph, it is drawn at all (index < glyphCount) and it lies in the wall.
bool wallCellBobs(std::int32_t index, std::int32_t selectedGlyph, std::int32_t glyphCount);

} // namespace scene
