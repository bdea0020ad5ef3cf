// The window icon the program links: the very bytes of app/icon/64.rgba, the
// file tools/make-icon writes from the launcher's 64x64 PNG, with no byte
// lost, padded or reordered on the way through the build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/icon/window_icon.h"

namespace {

using platform::window_icon::kRgba;
using platform::window_icon::kSize;

// Straight RGBA at column x, row y (top row first).
const unsigned char* pixel(int x, int y) {
    return &kRgba[4 * (y * kSize + x)];
}

} // namespace

TEST(WindowIcon, IsTheCommittedPictureByteForByte) {
    std::ifstream in(VASTREME_SOURCE_DIR "/app/icon/64.rgba", std::ios::binary);
    ASSERT_TRUE(in) << "app/icon/64.rgba cannot be read";
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), sizeof kRgba);
    for (std::size_t k = 0; k < file.size(); ++k)
        ASSERT_EQ(kRgba[k], file[k]) << "byte " << k << " (pixel " << k / 4 << ")";
}

// The picture itself: a rounded dark tile on a clear ground, as the launcher
// shows it. A blank or shifted file would fail here even if the build copied
// it faithfully.
TEST(WindowIcon, IsARoundedTileOnAClearGround) {
    EXPECT_EQ(pixel(0, 0)[3], 0) << "top-left corner is clear";
    EXPECT_EQ(pixel(kSize - 1, kSize - 1)[3], 0) << "bottom-right corner is clear";
    EXPECT_EQ(pixel(4, kSize / 2)[3], 255) << "left edge of the tile is opaque";
    int gold = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const unsigned char* p = pixel(x, y);
            gold += p[3] == 255 && p[0] > 150 && p[0] > p[2] + 60; // the glyph's warm gold
        }
    EXPECT_GT(gold, 200) << "the glyph is missing";
}
