// Drawing one frame of the scene: the swaying glyph wall and the front glyph.
// GL only turns the pose functions' numbers into calls; the frame keeps no
// state of its own.
#pragma once

#include <cstdint>

namespace scene {

// One consistent copy of the shared animation state, taken at the start of a
// frame so the timer thread cannot change it half way through.
struct FrameState {
    float angle = 0;                 // phase, degrees, 0 <= angle < 720
    float frontColor[4] = {};        // RGBA material of the front glyph
    float gridColor[4] = {};         // RGBA material of the glyph wall
    std::int32_t selectedGlyph = 0;  // featured glyph index
    std::int32_t glyphCount = 0;     // number of glyph lists built
};

// The glyph wall: 13 rows of up to 17 glyph lists, leaning back and swaying,
// the selected glyph bobbing along depth. Leaves the modelview matrix as it
// found it.
void DrawGlyphGrid(const FrameState& frame);

// The projection the window sets for the frame: gluPerspective with this
// vertical field of view (degrees) and these clip planes, the aspect ratio the
// window's own.
inline constexpr double kFieldOfViewDegrees = 40;
inline constexpr double kNearPlane = 1;
inline constexpr double kFarPlane = 40;

// Clears, draws the wall and the front glyph pair. The caller swaps buffers.
// Expects the modelview matrix mode current and the projection set.
void drawFrame(const FrameState& frame);

} // namespace scene
