// The desktop's scale and the window's place: arithmetic only.
#include "app/display_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {

namespace {
constexpr double kLayoutDpi = 96;
constexpr double kLargestScale = 8;
} // namespace

double desktopScale(std::optional<double> xftDpi, std::optional<std::string_view> gdkScale) {
    if (gdkScale) {
        int whole = 0;
        const auto [end, error] =
            std::from_chars(gdkScale->data(), gdkScale->data() + gdkScale->size(), whole);
        // The whole string has to parse: "1.5" stops at the point and is passed over, as is an
        // empty or overflowing value, leaving the choice to xftDpi.
        if (error == std::errc() && end == gdkScale->data() + gdkScale->size() && whole >= 1)
            return std::min<double>(whole, kLargestScale);
    }
    // 144 gives 1.5, while 72 gives 0.75 and is raised to 1.
    if (xftDpi && std::isfinite(*xftDpi) && *xftDpi > 0)
        return std::clamp(*xftDpi / kLayoutDpi, 1.0, kLargestScale);
    return 1;
}

int scaledLength(int length, double scale) {
    // Halves round away from zero: 462 at 1.25 is 577.5, so 578.
    return static_cast<int>(std::lround(length * scale));
}

WindowPlace centredPlace(int w, int h, ScreenRect screen, ScreenRect workArea) {
    // A 1200-pixel window on a 1080-pixel screen at 0 centres at -60, which the work area's top
    // then replaces.
    return {std::max(screen.x + (screen.w - w) / 2, workArea.x),
            std::max(screen.y + (screen.h - h) / 2, workArea.y)};
}

} // namespace platform
