// The wall's moves, written once: the order in which a frame moves and draws
// the glyph wall and the front glyph pair, as steps handed to a sink. The
// desktop's frame (frame.cpp) makes each step a GL 1.1 call; the browser's
// (web/frame_webgl.cpp) multiplies matrices of its own. A change to the
// choreography is made here, and both frames follow it.
//
// No GL here: the numbers come from poses.h, and the sink is a template
// parameter, so a frame costs what its GL calls cost and allocates nothing.
#pragma once

#include <cstdint>

#include "scene/frame.h"
#include "scene/poses.h"

namespace scene {

// What the steps are made into. Each step acts on the current (modelview)
// matrix as its GL 1.1 namesake does: translate and rotate (degrees about
// the axis x, y, z) multiply it on the right; push keeps a copy of it, pop
// takes the copy back; material sets the RGBA colour of what is drawn next;
// glyph draws glyph `index` (of the codes; there may be none such) with the
// current matrix and then moves the matrix along the row by the glyph's
// advance, as the glyph's display list does.
template <class T>
concept FrameMoves = requires(T moves, float f, const float* rgba, std::int32_t index) {
    moves.push();
    moves.pop();
    moves.translate(f, f, f);
    moves.rotate(f, f, f, f);
    moves.material(rgba);
    moves.glyph(index);
};

// The glyph wall: 13 rows of up to 17 glyphs, the wall leaning back and
// swaying, each row from its left end; the selected glyph bobs along depth
// and comes back before the next. An empty cell (past the last glyph) is
// neither drawn nor advanced over. Leaves the matrix as it found it.
template <FrameMoves Moves> void wallMoves(const FrameState& frame, Moves& moves) {
    moves.push();
    moves.material(frame.gridColor);
    moves.translate(kWallOrigin[0], kWallOrigin[1], kWallOrigin[2]);
    moves.rotate(kWallLeanDegrees, 1.0f, 0.0f, 0.0f); // the wall leans back
    moves.rotate(wallSwayDegrees(frame.angle), 0.0f, 1.0f, 0.0f);
    moves.translate(kWallLeftX, 0.0f, 0.0f); // left edge of every row
    for (std::int32_t r = 0; r < kWallRows; ++r) {
        moves.push();
        for (std::int32_t c = 0; c < kWallColumns; ++c) {
            const std::int32_t i = r * kWallColumns + c;
            if (i >= frame.glyphCount) continue; // empty cell: nothing drawn, no advance
            const bool bobs = wallCellBobs(i, frame.selectedGlyph, frame.glyphCount);
            const float d = bobs ? wallBob(r, c, frame.angle) : 0.0f;
            if (bobs) moves.translate(0.0f, 0.0f, d);
            moves.glyph(i); // draws and advances along the row
            if (bobs) moves.translate(0.0f, 0.0f, -d);
        }
        moves.pop();
        moves.translate(0.0f, kWallRowStep, 0.0f);
    }
    moves.pop();
}

// The front glyph pair, from the eye's own matrix: the selected glyph slid
// in or out, rocked and spun about its pen origin, then the same glyph
// turned half round, so the pair reads from both sides. Leaves the matrix
// moved.
template <FrameMoves Moves> void frontPairMoves(const FrameState& frame, Moves& moves) {
    moves.translate(kFrontOrigin[0], kFrontOrigin[1], kFrontOrigin[2]); // the front glyph's place
    if (frame.angle >= kSlideOutFrom) moves.translate(frontSlideOutX(frame.angle), 0.0f, 0.0f);
    if (frame.angle <= kSlideInUntil) moves.translate(frontSlideInX(frame.angle), 0.0f, 0.0f);
    moves.rotate(frontRockXDegrees(frame.angle), 1.0f, 0.0f, 0.0f);
    moves.rotate(frontRockZDegrees(frame.angle), 0.0f, 0.0f, 1.0f);
    moves.rotate(frontSpinDegrees(frame.angle), 0.0f, 1.0f, 0.0f);
    moves.material(frame.frontColor);
    moves.push();
    moves.glyph(frame.selectedGlyph);
    moves.pop();
    moves.rotate(180.0f, 0.0f, 1.0f, 0.0f);
    moves.glyph(frame.selectedGlyph);
}

// A whole frame's moves from the eye's own matrix: the wall, then the front
// glyph pair.
template <FrameMoves Moves> void frameMoves(const FrameState& frame, Moves& moves) {
    wallMoves(frame, moves);
    frontPairMoves(frame, moves);
}

} // namespace scene
