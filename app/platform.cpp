// The platform services both systems implement alike: the window's choice
// of drawing into another's and its paint requests taken, fonts resolved
// through the system's typeface lookup, and the device context as the window
// and the font selected into it.
#include "app/platform.h"

namespace platform {

void NativeWindow::drawInto(std::uint32_t xid) {
    foreign_ = true;
    foreignId_ = xid;
}

bool NativeWindow::takePaintRequest() {
    return paintPending_.exchange(false, std::memory_order_acq_rel);
}

std::unique_ptr<Font> createFont(const glyphs::FontRequest& request) {
    return std::make_unique<Font>(Font{request, glyphs::findTypeface(request)});
}

DeviceContext* getDC(NativeWindow& window) {
    window.handle();
    return new DeviceContext{&window, nullptr};
}

void releaseDC(NativeWindow&, DeviceContext* dc) {
    delete dc;
}

void setPixelFormat(DeviceContext* dc, const PixelFormatDescriptor& format) {
    if (dc) dc->window->applyPixelFormat(format);
}

const Font* selectFont(DeviceContext* dc, const Font* font) {
    if (!dc) return nullptr;
    const Font* previous = dc->font;
    dc->font = font;
    return previous;
}

} // namespace platform
