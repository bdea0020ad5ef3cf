// One frame of the scene: the glyph wall, then the front glyph pair. The
// numbers come from poses.h; this file only issues the GL calls, in the
// order the picture has always been built in.
#include "scene/frame.h"

#include <GL/gl.h>

#include "glyphs/glyph_lists.h"
#include "scene/poses.h"

namespace scene {

namespace {
GLuint glyphList(std::int32_t index) {
    return glyphs::GlyphListBase + static_cast<GLuint>(index);
}
} // namespace

void DrawGlyphGrid(const FrameState& frame) {
    glPushMatrix();
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, frame.gridColor);
    glTranslatef(kWallOrigin[0], kWallOrigin[1], kWallOrigin[2]);
    glRotatef(kWallLeanDegrees, 1.0f, 0.0f, 0.0f); // the wall leans back
    glRotatef(wallSwayDegrees(frame.angle), 0.0f, 1.0f, 0.0f);
    glTranslatef(kWallLeftX, 0.0f, 0.0f); // left edge of every row
    for (std::int32_t r = 0; r < kWallRows; ++r) {
        glPushMatrix();
        for (std::int32_t c = 0; c < kWallColumns; ++c) {
            const std::int32_t i = r * kWallColumns + c;
            if (i >= frame.glyphCount) continue; // empty cell: nothing drawn, no advance
            const bool bobs = wallCellBobs(i, frame.selectedGlyph, frame.glyphCount);
            const float d = bobs ? wallBob(r, c, frame.angle) : 0.0f;
            if (bobs) glTranslatef(0.0f, 0.0f, d);
            glCallList(glyphList(i)); // draws and advances along the row
            if (bobs) glTranslatef(0.0f, 0.0f, -d);
        }
        glPopMatrix();
        glTranslatef(0.0f, kWallRowStep, 0.0f);
    }
    glPopMatrix();
}

void drawFrame(const FrameState& frame) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    DrawGlyphGrid(frame);

    glTranslatef(kFrontOrigin[0], kFrontOrigin[1], kFrontOrigin[2]); // the front glyph's place
    if (frame.angle >= kSlideOutFrom) glTranslatef(frontSlideOutX(frame.angle), 0.0f, 0.0f);
    if (frame.angle <= kSlideInUntil) glTranslatef(frontSlideInX(frame.angle), 0.0f, 0.0f);
    glRotatef(frontRockXDegrees(frame.angle), 1.0f, 0.0f, 0.0f);
    glRotatef(frontRockZDegrees(frame.angle), 0.0f, 0.0f, 1.0f);
    glRotatef(frontSpinDegrees(frame.angle), 0.0f, 1.0f, 0.0f);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, frame.frontColor);
    glPushMatrix();
    glCallList(glyphList(frame.selectedGlyph));
    glPopMatrix();
    // The same glyph turned half round, so the pair reads from both sides.
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glCallList(glyphList(frame.selectedGlyph));
}

} // namespace scene
