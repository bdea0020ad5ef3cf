// Hidden SDL window with a current GL context for pixel tests.
#include "tests/gl_test_context.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

// Opens a hidden window with a current GL context, lets a test draw into its back buffer, and
// reads that buffer back as a top-down RGB picture. Drawing and reading both use GL_BACK, so no
// buffer swap is needed between them. Each set-up step that fails throws with SDL's own message.
GlTestContext::GlTestContext(int width, int height) : width_(width), height_(height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("no display for GL tests: ") + SDL_GetError());
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window_ =
        SDL_CreateWindow("gl-test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_)
        throw std::runtime_error(std::string("cannot create GL test window: ") + SDL_GetError());
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0)
        throw std::runtime_error(std::string("cannot create GL test context: ") + SDL_GetError());
    glViewport(0, 0, width, height);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}

GlTestContext::~GlTestContext() {
    if (context_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::vector<std::uint8_t> GlTestContext::readRgb() const {
    std::vector<std::uint8_t> bottomUp(static_cast<size_t>(width_) * height_ * 3);
    // GL pads rows to 4 bytes by default: at width 5 a row of 15 bytes would take 16 and overrun
    // the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width_) * 3;
    // At height 4, picture row 0 is copied from GL's row 3.
    for (int y = 0; y < height_; ++y)
        std::memcpy(&topDown[y * row], &bottomUp[(height_ - 1 - y) * row], row);
    return topDown;
}

void GlTestContext::savePpm(const char* path, const std::vector<std::uint8_t>& rgb, int width,
                            int height) {
    // If the file cannot be opened, nothing is written and no error is raised.
    if (FILE* f = std::fopen(path, "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
}
