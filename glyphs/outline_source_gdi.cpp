// Outlines from GDI: the glyph's native outline (GetGlyphOutline with
// GGO_NATIVE, unhinted) from a font made at its own em size, so that one
// device unit is one design unit and the points are the face's own.
#include "glyphs/outline_source.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "glyphs/gdi_font.h"

namespace glyphs {

namespace {

double value(FIXED f) {
    return f.value + f.fract / 65536.0;
}

Vec2 toVec(const POINTFX& p) {
    return {value(p.x), value(p.y)};
}

constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The em size first: a font asked for at any height tells it.
unsigned emSquareOf(const Typeface& typeface) {
    return GdiFont(typeface.family, GB2312_CHARSET, -1000).emSquare();
}

} // namespace

struct OutlineSource::Impl {
    explicit Impl(const Typeface& typeface, unsigned em)
        : unitsPerEm(em), font(typeface.family, GB2312_CHARSET, -static_cast<int>(em)) {}

    unsigned unitsPerEm;
    GdiFont font;
    std::vector<char> buffer; // the last outline, reused from glyph to glyph
};

OutlineSource::OutlineSource(const Typeface& typeface) {
    const unsigned em = emSquareOf(typeface);
    if (em == 0) throw std::runtime_error(typeface.family + " has no outlines");
    impl_ = std::make_unique<Impl>(typeface, em);
}

OutlineSource::~OutlineSource() = default;

unsigned OutlineSource::glyphIndex(char32_t character) const {
    return impl_->font.glyphIndex(character);
}

double OutlineSource::advance(unsigned glyphIndex) const {
    ABC widths{};
    if (!GetCharABCWidthsI(impl_->font.dc(), glyphIndex, 1, nullptr, &widths))
        throw std::runtime_error("GDI has no advance for glyph " + std::to_string(glyphIndex));
    return static_cast<double>(widths.abcA) + widths.abcB + widths.abcC;
}

unsigned OutlineSource::unitsPerEm() const {
    return impl_->unitsPerEm;
}

void OutlineSource::trace(unsigned glyphIndex, FlatteningPen& pen) {
    const UINT format = GGO_NATIVE | GGO_UNHINTED | GGO_GLYPH_INDEX;
    GLYPHMETRICS metrics{};
    const DWORD size =
        GetGlyphOutlineW(impl_->font.dc(), glyphIndex, format, &metrics, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR)
        throw std::runtime_error("GDI cannot load glyph " + std::to_string(glyphIndex));
    std::vector<char>& buffer = impl_->buffer;
    buffer.resize(size);
    if (size > 0 && GetGlyphOutlineW(impl_->font.dc(), glyphIndex, format, &metrics, size,
                                     buffer.data(), &kIdentity) == GDI_ERROR)
        throw std::runtime_error("GDI cannot load glyph " + std::to_string(glyphIndex));

    // Contour after contour: a header with the start point, then runs of
    // lines, quadratic splines (TrueType's: between two off-curve points lies
    // an implied on-curve one, the last point is on the curve) or cubic
    // Beziers. The contour closes back to its start.
    const char* at = buffer.data();
    const char* const end = at + size;
    while (at + sizeof(TTPOLYGONHEADER) <= end) {
        const auto* header = reinterpret_cast<const TTPOLYGONHEADER*>(at);
        const char* const contourEnd = at + header->cb;
        if (header->cb < sizeof(TTPOLYGONHEADER) || contourEnd > end)
            throw std::runtime_error("GDI gave a broken outline for glyph " +
                                     std::to_string(glyphIndex));
        const Vec2 start = toVec(header->pfxStart);
        Vec2 last = start;
        pen.moveTo(start);
        at += sizeof(TTPOLYGONHEADER);
        while (at + sizeof(TTPOLYCURVE) - sizeof(POINTFX) <= contourEnd) {
            const auto* curve = reinterpret_cast<const TTPOLYCURVE*>(at);
            const POINTFX* points = curve->apfx;
            const int n = curve->cpfx;
            at += sizeof(TTPOLYCURVE) + (n - 1) * sizeof(POINTFX);
            if (at > contourEnd || n <= 0)
                throw std::runtime_error("GDI gave a broken outline for glyph " +
                                         std::to_string(glyphIndex));
            if (curve->wType == TT_PRIM_LINE) {
                for (int i = 0; i < n; ++i)
                    pen.lineTo(last = toVec(points[i]));
            } else if (curve->wType == TT_PRIM_QSPLINE) {
                for (int i = 0; i + 1 < n; ++i) {
                    const Vec2 control = toVec(points[i]);
                    const Vec2 next = toVec(points[i + 1]);
                    const Vec2 to = i + 2 == n
                                        ? next
                                        : Vec2{(control.x + next.x) / 2, (control.y + next.y) / 2};
                    pen.conicTo(control, to);
                    last = to;
                }
            } else if (curve->wType == TT_PRIM_CSPLINE) {
                for (int i = 0; i + 2 < n; i += 3) {
                    last = toVec(points[i + 2]);
                    pen.cubicTo(toVec(points[i]), toVec(points[i + 1]), last);
                }
            }
        }
        if (last.x != start.x || last.y != start.y) pen.lineTo(start);
        at = contourEnd;
    }
    pen.finish();
}

} // namespace glyphs
