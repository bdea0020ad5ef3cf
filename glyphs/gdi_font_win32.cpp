// A GDI font in a memory device context.
#include "glyphs/gdi_font.h"

#include "unicode/wide_text_win32.h"

#include <stdexcept>
#include <vector>

namespace glyphs {

// Selects one font into a memory device context and answers queries through that context, so they
// describe the face GDI chose, which may differ from the one asked for. The displaced object is
// kept because the destructor needs it to undo the selection.
GdiFont::GdiFont(const std::string& face, int charset, int height) {
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) throw std::runtime_error("Windows cannot make a device context for fonts");
    LOGFONTW request{};
    request.lfHeight = height;
    request.lfWeight = FW_NORMAL;
    request.lfCharSet = static_cast<BYTE>(charset);
    request.lfOutPrecision = OUT_TT_ONLY_PRECIS; // outlines, never a bitmap face
    request.lfQuality = ANTIALIASED_QUALITY;
    // Cut to 31 UTF-16 units, so the zeroed lfFaceName keeps its terminator.
    const std::wstring name = unicode::wideText(face).substr(0, LF_FACESIZE - 1);
    name.copy(request.lfFaceName, name.size());
    font_ = CreateFontIndirectW(&request);
    if (!font_) {
        // A throwing constructor never reaches the destructor, so the context is freed here.
        DeleteDC(dc_);
        throw std::runtime_error("Windows cannot make the font " + face);
    }
    previous_ = SelectObject(dc_, font_);
}

GdiFont::~GdiFont() {
    // A font still selected cannot be deleted properly, so the old object goes back first.
    SelectObject(dc_, previous_);
    DeleteObject(font_);
    DeleteDC(dc_);
}

std::string GdiFont::faceName() const {
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(dc_, LF_FACESIZE, name);
    return unicode::utf8Text(name);
}

bool GdiFont::drawsOutlines() const {
    return emSquare() != 0;
}

unsigned GdiFont::emSquare() const {
    // The structure is followed by strings of varying length, so the first call only asks for the
    // size.
    const UINT size = GetOutlineTextMetricsW(dc_, 0, nullptr);
    if (size == 0) return 0;
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(dc_, size, metrics) == 0) return 0;
    return metrics->otmEMSquare;
}

unsigned GdiFont::glyphIndex(char32_t character) const {
    if (character == 0 || character > 0xFFFF) return 0; // no GBK character lies beyond the BMP
    const wchar_t c = static_cast<wchar_t>(character);
    WORD index = 0;
    // The flag marks a missing character as 0xFFFF instead of the face's default glyph.
    if (GetGlyphIndicesW(dc_, &c, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR ||
        index == 0xFFFF)
        return 0;
    return index;
}

} // namespace glyphs
