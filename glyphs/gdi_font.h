// A GDI font selected into a memory device context of its own: what the
// Windows typeface lookup and outline source share. Each object owns its
// device context, so builders on several threads never share one.
#pragma once

#include <windows.h>

#include <string>

namespace glyphs {

// 啊, the first hanzi of GB2312: a face without it cannot draw the file's text.
inline constexpr char32_t kChineseProbe = 0x554A;

class GdiFont {
public:
    // `face`: UTF-8 face name; `height`: GDI's lfHeight (negative: em height
    // in pixels).
    GdiFont(const std::string& face, int charset, int height);
    ~GdiFont();
    GdiFont(const GdiFont&) = delete;
    GdiFont& operator=(const GdiFont&) = delete;

    HDC dc() const { return dc_; }
    // The face the mapper chose, UTF-8.
    std::string faceName() const;
    // Whether the face has scalable outlines (TrueType or OpenType).
    bool drawsOutlines() const;
    // The em square in design units; 0 without outlines.
    unsigned emSquare() const;
    // The face's glyph for a character, or 0 when it has none.
    unsigned glyphIndex(char32_t character) const;

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

} // namespace glyphs
