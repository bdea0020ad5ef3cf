// The desktop's scale for a window laid out at 96 dpi, the window's scaled
// size, and where a centred window goes on a screen smaller than itself.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "app/display_scale.h"

namespace {

struct ScaleCase {
    const char* name;
    std::optional<double> xftDpi;
    std::optional<std::string_view> gdkScale;
    double scale;
    int width, height; // of the 524 x 462 window
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

const ScaleCase kScaleCases[] = {
    {"NothingSet", std::nullopt, std::nullopt, 1, 524, 462},
    {"Dpi96", 96.0, std::nullopt, 1, 524, 462},
    {"Dpi120", 120.0, std::nullopt, 1.25, 655, 578},
    {"Dpi144", 144.0, std::nullopt, 1.5, 786, 693},
    {"Dpi192", 192.0, std::nullopt, 2, 1048, 924},
    {"GdkScaleOverridesAnUnsetDpi", std::nullopt, "2", 2, 1048, 924},
    {"GdkScaleOverridesTheDpi", 144.0, "3", 3, 1572, 1386},
    {"GdkScaleThatIsNoWholeNumberIsIgnored", 144.0, "1.5", 1.5, 786, 693},
    {"GdkScaleOfZeroIsIgnored", 192.0, "0", 2, 1048, 924},
    {"EmptyGdkScaleIsIgnored", std::nullopt, "", 1, 524, 462},
    {"NeverSmallerThanTheLayout", 72.0, std::nullopt, 1, 524, 462},
    {"NoDpiIsNoScale", 0.0, std::nullopt, 1, 524, 462},
    {"AbsurdDpiIsBounded", 1e9, std::nullopt, 8, 4192, 3696},
};

class DesktopScale : public testing::TestWithParam<ScaleCase> {};

} // namespace

TEST_P(DesktopScale, FromXftDpiAndGdkScale) {
    const ScaleCase& c = GetParam();
    const double scale = platform::desktopScale(c.xftDpi, c.gdkScale);
    EXPECT_DOUBLE_EQ(scale, c.scale);
    EXPECT_EQ(platform::scaledLength(524, scale), c.width);
    EXPECT_EQ(platform::scaledLength(462, scale), c.height);
}

INSTANTIATE_TEST_SUITE_P(Settings, DesktopScale, testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlace, CentredButNeverAboveOrLeftOfTheWorkArea) {
    struct Case {
        int w, h;
        platform::ScreenRect screen, work;
        int x, y;
    } cases[] = {
        {524, 462, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 378, 281},
        // Taller than the screen: the title bar stays on it.
        {524, 462, {0, 0, 640, 400}, {0, 0, 640, 400}, 58, 0},
        // A panel at the top: below it.
        {524, 462, {0, 0, 640, 400}, {0, 32, 640, 368}, 58, 32},
        // Wider and taller than a second screen right of the first.
        {1048, 924, {1920, 0, 800, 600}, {1920, 0, 800, 600}, 1920, 0},
        // Fits: a panel elsewhere changes nothing.
        {524, 462, {0, 0, 1920, 1080}, {48, 0, 1872, 1080}, 698, 309},
    };
    for (const Case& c : cases) {
        const platform::WindowPlace place = platform::centredPlace(c.w, c.h, c.screen, c.work);
        EXPECT_EQ(place.x, c.x) << c.w << "x" << c.h << " on " << c.screen.w << "x" << c.screen.h;
        EXPECT_EQ(place.y, c.y) << c.w << "x" << c.h << " on " << c.screen.w << "x" << c.screen.h;
    }
}
