// The desktop's scale for a window laid out for 96 dots per inch, and the
// window's size and place on screen at that scale. Plain arithmetic: the
// platform layer reads the settings (X resources, environment, work area)
// and passes them in.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// The factor a window laid out at 96 dpi is enlarged by, so that it keeps its
// physical size: GDK_SCALE where it is a whole number from 1 up (the
// override GTK honours too), else the X resource Xft.dpi / 96 (what GNOME,
// KDE and Xfce set for their scale), else 1. Never below 1, as a desktop
// never shrinks a window below its layout; never above 8.
double desktopScale(std::optional<double> xftDpi, std::optional<std::string_view> gdkScale);

// A length in pixels at 96 dpi, scaled and rounded to whole pixels.
int scaledLength(int length, double scale);

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Top-left corner of a window of outer size w × h centred on `screen`, but
// never above or left of `workArea`: a window taller than the screen keeps
// its title bar where the mouse can reach it.
struct WindowPlace {
    int x = 0, y = 0;
};
WindowPlace centredPlace(int w, int h, ScreenRect screen, ScreenRect workArea);

} // namespace platform
