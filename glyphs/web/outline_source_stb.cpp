// Outlines in the browser, where there is no FreeType: the face file the page
// ships, read by stb_truetype (Debian's libstb-dev), unscaled and unhinted.
// Its quadratic curves, the implied on-curve points between two controls
// included, go to the same flattening pen as FreeType's.
#include "glyphs/outline_source.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace glyphs {

struct OutlineSource::Impl {
    std::vector<unsigned char> file; // stb reads the face in place
    stbtt_fontinfo face{};
    int unitsPerEm = 0;
};

OutlineSource::OutlineSource(const Typeface& typeface) : impl_(std::make_unique<Impl>()) {
    // One read of the whole file, not a byte at a time: its 5 MB come at
    // the page's start, while the first frame waits.
    std::ifstream in(typeface.file, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot open the face " + typeface.file.string());
    const std::streamoff size = in.tellg();
    if (size <= 0) throw std::runtime_error(typeface.file.string() + " is empty");
    impl_->file.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(impl_->file.data()), size))
        throw std::runtime_error("cannot read the face " + typeface.file.string());
    const unsigned char* data = impl_->file.data();
    // The site ships this face, but a file cut short in a cache still must
    // not be read past its end: stb trusts the offsets it reads.
    const int offset =
        impl_->file.size() >= 12 ? stbtt_GetFontOffsetForIndex(data, typeface.faceIndex) : -1;
    if (offset < 0 || !stbtt_InitFont(&impl_->face, data, offset))
        throw std::runtime_error(typeface.file.string() + " is not a TrueType or OpenType face");
    const int head = impl_->face.head; // stb found the table, its 54 bytes checked by no one
    if (head <= 0 || static_cast<std::size_t>(head) + 54 > impl_->file.size())
        throw std::runtime_error(typeface.file.string() + " has no outlines");
    impl_->unitsPerEm = data[head + 18] << 8 | data[head + 19]; // head.unitsPerEm
    if (impl_->unitsPerEm == 0)
        throw std::runtime_error(typeface.file.string() + " has no outlines");
}

OutlineSource::~OutlineSource() = default;

unsigned OutlineSource::glyphIndex(char32_t character) const {
    if (!character || character > 0x10FFFF) return 0;
    return static_cast<unsigned>(stbtt_FindGlyphIndex(&impl_->face, static_cast<int>(character)));
}

double OutlineSource::advance(unsigned glyphIndex) const {
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->face, static_cast<int>(glyphIndex), &advance, &bearing);
    return advance;
}

unsigned OutlineSource::unitsPerEm() const {
    return static_cast<unsigned>(impl_->unitsPerEm);
}

void OutlineSource::trace(unsigned glyphIndex, FlatteningPen& pen) {
    stbtt_vertex* shape = nullptr;
    const int count = stbtt_GetGlyphShape(&impl_->face, static_cast<int>(glyphIndex), &shape);
    struct Free {
        const stbtt_fontinfo* face;
        stbtt_vertex* shape;
        ~Free() { stbtt_FreeShape(face, shape); }
    } free{&impl_->face, shape};
    for (int k = 0; k < count; ++k) {
        const stbtt_vertex& v = shape[k];
        const Vec2 to{static_cast<double>(v.x), static_cast<double>(v.y)};
        switch (v.type) {
        case STBTT_vmove:
            pen.moveTo(to);
            break;
        case STBTT_vline:
            pen.lineTo(to);
            break;
        case STBTT_vcurve:
            pen.conicTo({static_cast<double>(v.cx), static_cast<double>(v.cy)}, to);
            break;
        case STBTT_vcubic:
            pen.cubicTo({static_cast<double>(v.cx), static_cast<double>(v.cy)},
                        {static_cast<double>(v.cx1), static_cast<double>(v.cy1)}, to);
            break;
        default:
            throw std::runtime_error("glyph " + std::to_string(glyphIndex) +
                                     " has a segment of no known kind");
        }
    }
    pen.finish();
}

} // namespace glyphs
