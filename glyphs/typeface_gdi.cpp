// Finding the typeface through GDI's font mapper, as a Windows program asks
// for one: by face name and character set. Only a face that really draws
// Chinese is accepted: the mapper always answers with some face.
#include "glyphs/typeface.h"

#include <windows.h>

#include <memory>
#include <string>

#include "glyphs/gdi_font.h"

namespace glyphs {

namespace {

std::string missingMessage(const FontRequest& request) {
    return "No typeface \"" + request.name +
           "\" or other with Chinese (GB2312) characters is installed; add the Chinese "
           "(Simplified) supplemental fonts in Windows' optional features";
}

} // namespace

Typeface findTypeface(const FontRequest& request) {
    // The outlines are read at 1 unit = 1 em; the height asked for here only
    // picks the face.
    const GdiFont font(request.name, request.charset, -1000);
    if (!font.drawsOutlines() || font.glyphIndex(kChineseProbe) == 0)
        throw TypefaceMissing(missingMessage(request));
    return Typeface{{}, 0, font.faceName()};
}

} // namespace glyphs
