// One frame of the scene: the glyph wall, then the front glyph pair. The
// moves and their order come from moves.h, the numbers from poses.h; this
// file only turns each step into its GL 1.1 call.
#include "scene/frame.h"

#include <GL/gl.h>

#include "glyphs/glyph_lists.h"
#include "scene/moves.h"

namespace scene {

namespace {

// The steps of moves.h as GL 1.1 calls on the modelview matrix; a glyph is
// its display list, which draws it and advances along the row.
struct GlMoves {
    void push() { glPushMatrix(); }
    void pop() { glPopMatrix(); }
    void translate(float x, float y, float z) { glTranslatef(x, y, z); }
    void rotate(float degrees, float x, float y, float z) { glRotatef(degrees, x, y, z); }
    void material(const float* rgba) { glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, rgba); }
    void glyph(std::int32_t index) {
        glCallList(glyphs::GlyphListBase + static_cast<GLuint>(index));
    }
};

} // namespace

void DrawGlyphGrid(const FrameState& frame) {
    GlMoves gl;
    wallMoves(frame, gl);
}

void drawFrame(const FrameState& frame) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    GlMoves gl;
    frameMoves(frame, gl);
}

} // namespace scene
