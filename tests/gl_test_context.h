// A real Mesa GL context in a hidden SDL window, for tests that render and
// read pixels back. Needs an X display (the test script provides Xvfb).
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

class GlTestContext {
public:
    // A compatibility-profile, double-buffered context with a depth buffer,
    // current on the calling thread, drawing into a width x height surface.
    GlTestContext(int width, int height);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // The back buffer as RGB bytes, rows top to bottom (glReadPixels is
    // bottom-up; this flips it so row 0 is the top of the picture).
    std::vector<std::uint8_t> readRgb() const;

    // Writes an RGB image from readRgb() as a binary PPM, for looking at.
    static void savePpm(const char* path, const std::vector<std::uint8_t>& rgb, int width,
                        int height);

private:
    int width_;
    int height_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};
