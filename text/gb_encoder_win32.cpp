// GB2312 and GBK encoding through Windows' own code page 936 (GBK). GB2312
// and GBK give the same code to every GB2312 character but two, which GB2312
// decides: they are named here rather than asked of code page 20936, which
// not every Windows (nor Wine) has installed.
#include "text/gb_encoder.h"

#include <windows.h>

#include "glyphs/glyph_code_format.h"

namespace text {

namespace {

std::uint16_t convert(unsigned codePage, char32_t character) {
    wchar_t in[2];
    int units = 1;
    if (character >= 0x10000) { // no GBK character lies beyond the BMP, but ask anyway
        if (character > 0x10FFFF) return 0;
        in[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        units = 2;
    } else {
        if (character >= 0xD800 && character < 0xE000) return 0; // a lone surrogate
        in[0] = static_cast<wchar_t>(character);
    }
    char out[8] = {};
    BOOL usedDefault = FALSE;
    // No best fit: a character the code page lacks must not become a look-alike.
    const int made = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, in, units, out, sizeof out,
                                         nullptr, &usedDefault);
    const auto* u = reinterpret_cast<const std::uint8_t*>(out);
    // Exactly one lead byte and its trail byte; anything else is no cell's code.
    if (made != 2 || usedDefault || u[0] < 0x81) return 0;
    return glyphs::decodeGlyphCode(u[0], u[1]);
}

} // namespace

struct GbEncoder::Converters {}; // code pages need no state

GbEncoder::GbEncoder() : known_(0x10000, kNotAsked) {}

GbEncoder::~GbEncoder() = default;

std::uint16_t GbEncoder::ask(char32_t character) {
    const bool plane0 = character < known_.size();
    // Where GB2312 has another code than GBK: its A1A4 is U+30FB (GBK's is
    // U+00B7), its A1AA is U+2015 (GBK's is U+2014).
    std::uint16_t code = character == 0x30FB ? 0xA1A4 : character == 0x2015 ? 0xA1AA : 0;
    if (code == 0) code = convert(936, character);
    if (plane0) known_[character] = code;
    return code;
}

} // namespace text
