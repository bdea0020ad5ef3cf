// The platform services both systems implement alike: the window's choice
// of drawing into another's and its paint requests taken, fonts resolved
// through the system's typeface lookup, and selecting one into a device
// context.
#include "app/platform.h"

namespace platform {

void NativeWindow::drawInto(std::uint32_t xid) {
    foreign_ = true;
    foreignId_ = xid;
}

void NativeWindow::coverScreen() {
    covering_ = true;
}

void NativeWindow::coverOutput(std::uint32_t output, OutputRole role) {
    output_ = output;
    role_ = role;
}

bool NativeWindow::takePaintRequest() {
    return paintPending_.exchange(false, std::memory_order_acq_rel);
}

std::unique_ptr<Font> createFont(const glyphs::FontRequest& request) {
    return std::make_unique<Font>(Font{request, glyphs::findTypeface(request)});
}

const Font* selectFont(DeviceContext* dc, const Font* font) {
    if (!dc) return nullptr;
    const Font* previous = dc->font;
    dc->font = font;
    return previous;
}

} // namespace platform
