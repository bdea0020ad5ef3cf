// The frame in WebGL 2: the moves of moves.h, made on matrices of our own.
#include "scene/web/frame_webgl.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

#include "scene/moves.h"

namespace scene {

namespace {

// GL's fixed-function lighting of one vertex, for what the desktop enables:
// the colour is the material's times (global ambient 0.2 + the light's
// diffuse 1 on the normal's turn towards +z of the eye). Normals are turned
// by the modelview alone: it only rotates and translates, so its inverse
// transpose is itself.
constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec3 normal;
layout(location = 1) in vec3 position;
uniform mat4 modelview;
uniform mat4 projection;
uniform vec4 material;
out vec4 color;
void main() {
    vec3 n = mat3(modelview) * normal;
    float diffuse = max(n.z, 0.0);
    color = vec4(clamp(material.rgb * (0.2 + diffuse), 0.0, 1.0), material.a);
    gl_Position = projection * (modelview * vec4(position, 1.0));
}
)";

constexpr const char* kFragmentShader = R"(#version 300 es
precision mediump float;
in vec4 color;
out vec4 fragment;
void main() {
    fragment = vec4(color.rgb, 1.0);
}
)";

// KHR_parallel_shader_compile's query: whether the compile and link asked
// for are done, answered without waiting for them.
constexpr GLenum kCompletionStatus = 0x91B1;

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

std::string shaderLog(GLuint shader) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    return log;
}

// webgl_context.js enables the extension wherever the browser has it.
bool parallelCompile() {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "KHR_parallel_shader_compile");
}

} // namespace

// Asking whether a shader compiled waits for the compiler, tens of
// milliseconds on a software renderer; on the page's own thread that would
// be a long task. The shader is compiled here, and looked at in ready(),
// when the browser says it is done.
WebGlFrame::WebGlFrame() : parallel_(parallelCompile()) {
    vertex_ = compile(GL_VERTEX_SHADER, kVertexShader);
    fragment_ = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    glAttachShader(program_, vertex_);
    glAttachShader(program_, fragment_);
    glLinkProgram(program_);
}

bool WebGlFrame::ready() {
    if (linked_) return true;
    GLint done = GL_TRUE;
    if (parallel_) glGetProgramiv(program_, kCompletionStatus, &done);
    if (done != GL_TRUE) return false;
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        throw std::runtime_error(std::string("WebGL cannot build the glyph shader: ") + log + " " +
                                 shaderLog(vertex_) + " " + shaderLog(fragment_));
    }
    glDeleteShader(vertex_);
    glDeleteShader(fragment_);
    vertex_ = fragment_ = 0;
    modelviewAt_ = glGetUniformLocation(program_, "modelview");
    projectionAt_ = glGetUniformLocation(program_, "projection");
    materialAt_ = glGetUniformLocation(program_, "material");
    glUseProgram(program_);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE); // counter-clockwise from outside: back faces never show
    glClearColor(0, 0, 0, 1);
    linked_ = true;
    if (width_ > 0) setViewport(width_, height_);
    return true;
}

WebGlFrame::~WebGlFrame() {
    glDeleteShader(vertex_);
    glDeleteShader(fragment_);
    glDeleteProgram(program_);
}

void WebGlFrame::setViewport(int width, int height) {
    width_ = width;
    height_ = height;
    if (!linked_) return; // ready() sets it
    glViewport(0, 0, width, height);
    // gluPerspective's matrix, in double as GLU forms it.
    const double f = 1 / std::tan(kFieldOfViewDegrees / 2 * std::numbers::pi / 180);
    const double aspect = static_cast<double>(width) / height;
    const double depth = kNearPlane - kFarPlane;
    Matrix p{};
    p.m[0] = static_cast<float>(f / aspect);
    p.m[5] = static_cast<float>(f);
    p.m[10] = static_cast<float>((kFarPlane + kNearPlane) / depth);
    p.m[11] = -1;
    p.m[14] = static_cast<float>(2 * kFarPlane * kNearPlane / depth);
    glUseProgram(program_);
    glUniformMatrix4fv(projectionAt_, 1, GL_FALSE, p.m);
}

WebGlFrame::Matrix WebGlFrame::identity() {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// a = a * T, in float as GL's matrix stack does it.
void WebGlFrame::translate(Matrix& a, float x, float y, float z) {
    float* m = a.m;
    for (int r = 0; r < 4; ++r)
        m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

// a = a * R(degrees about the unit axis), in float as GL's matrix stack does it.
void WebGlFrame::rotate(Matrix& a, float degrees, float x, float y, float z) {
    const auto radians = static_cast<double>(degrees) * std::numbers::pi / 180;
    const auto s = static_cast<float>(std::sin(radians));
    const auto c = static_cast<float>(std::cos(radians));
    const float t = 1 - c;
    const float r[9] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y,
                        t * x * y - s * z, t * y * y + c,     t * y * z + s * x,
                        t * x * z + s * y, t * y * z - s * x, t * z * z + c}; // column-major 3x3
    Matrix out = a;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 4; ++row)
            out.m[4 * col + row] = a.m[row] * r[3 * col] + a.m[4 + row] * r[3 * col + 1] +
                                   a.m[8 + row] * r[3 * col + 2];
    a = out;
}

void WebGlFrame::drawCell(const Matrix& modelview, glyphs::GlyphBuffers& solids,
                          std::int32_t index) {
    const glyphs::GlyphBuffers::Solid* solid = solids.solidOf(static_cast<std::size_t>(index));
    if (!solid || solid->indexCount == 0) return;
    glUniformMatrix4fv(modelviewAt_, 1, GL_FALSE, modelview.m);
    glBindVertexArray(solid->vertexArray);
    glDrawElements(GL_TRIANGLES, solid->indexCount, GL_UNSIGNED_INT, nullptr);
}

// The steps of moves.h on a matrix stack of our own, from the eye's
// matrix: a glyph is its cell's solid, drawn if it is built, and then the
// move along the row by its advance, which is known before the solid is.
class WebGlFrame::Moves {
public:
    Moves(WebGlFrame& frame, glyphs::GlyphBuffers& solids)
        : frame_(frame), solids_(solids), count_(static_cast<std::int32_t>(solids.size())) {}
    void push() {
        if (top_ + 1 == std::size(stack_))
            throw std::logic_error("the frame's moves push too deep");
        stack_[top_ + 1] = stack_[top_];
        ++top_;
    }
    void pop() {
        if (top_ == 0) throw std::logic_error("the frame's moves pop more than they push");
        --top_;
    }
    void translate(float x, float y, float z) { WebGlFrame::translate(stack_[top_], x, y, z); }
    void rotate(float degrees, float x, float y, float z) {
        WebGlFrame::rotate(stack_[top_], degrees, x, y, z);
    }
    void material(const float* rgba) { glUniform4fv(frame_.materialAt_, 1, rgba); }
    void glyph(std::int32_t index) {
        if (index < 0 || index >= count_) return; // no such code: nothing to draw
        frame_.drawCell(stack_[top_], solids_, index);
        translate(solids_.advanceOf(static_cast<std::size_t>(index)), 0, 0);
    }

private:
    WebGlFrame& frame_;
    glyphs::GlyphBuffers& solids_;
    std::int32_t count_;
    Matrix stack_[3] = {identity()}; // the eye's, the wall's, a row's
    std::size_t top_ = 0;
};

void WebGlFrame::draw(const FrameState& frame, glyphs::GlyphBuffers& solids) {
    if (!ready()) return; // the last picture stays until the shader is done
    glUseProgram(program_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Moves moves(*this, solids);
    frameMoves(frame, moves);
    glBindVertexArray(0);
}

} // namespace scene
