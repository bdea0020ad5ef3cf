// One frame of the scene in WebGL 2, which has neither display lists nor the
// fixed-function pipeline: the desktop frame's moves (moves.h) on a matrix
// stack of our own, and a shader that lights each vertex as GL's fixed
// function does with what the desktop program enables: GL_LIGHT0 at its
// defaults (white, from the eye's +z, at infinity), the default global
// ambient of 0.2, no specular, and the frame's colour as the material's
// ambient and diffuse.
#pragma once

#include <GLES3/gl3.h>

#include "glyphs/web/glyph_buffers.h"
#include "scene/frame.h"

namespace scene {

class WebGlFrame {
public:
    // Starts compiling the shader in the current context; ready() says when
    // it is done, without waiting for it.
    WebGlFrame();
    ~WebGlFrame();
    WebGlFrame(const WebGlFrame&) = delete;
    WebGlFrame& operator=(const WebGlFrame&) = delete;

    // Whether the shader is built, and then the depth test on and back faces
    // culled as the desktop's solids cull them. Throws std::runtime_error
    // with the compiler's log when the shader does not build.
    bool ready();

    // The viewport and the projection the window sets for width x height.
    void setViewport(int width, int height);

    // Clears and draws the wall and the front glyph pair; a cell whose solid
    // is not built yet is left empty but keeps its place in the row. Draws
    // nothing while the shader is not ready.
    void draw(const FrameState& frame, glyphs::GlyphBuffers& solids);

private:
    struct Matrix {
        float m[16]; // column-major, as GL keeps it
    };
    static Matrix identity();
    static void translate(Matrix& a, float x, float y, float z);
    static void rotate(Matrix& a, float degrees, float x, float y, float z);
    void drawCell(const Matrix& modelview, glyphs::GlyphBuffers& solids, std::int32_t index);
    class Moves; // moves.h's steps on our matrices

    bool parallel_ = false; // KHR_parallel_shader_compile: ready() asks without waiting
    bool linked_ = false;
    GLuint vertex_ = 0, fragment_ = 0; // until linked
    GLuint program_ = 0;
    int width_ = 0, height_ = 0;
    GLint modelviewAt_ = -1;
    GLint projectionAt_ = -1;
    GLint materialAt_ = -1;
};

} // namespace scene
