// GBK decoding through Windows' own code page 936.
#include "glyphs/gbk.h"

#include <windows.h>

#include "glyphs/glyph_code_format.h"

namespace glyphs {

struct GbkDecoder::Converter {}; // code page 936 needs no state

GbkDecoder::GbkDecoder() = default;

GbkDecoder::~GbkDecoder() = default;

char32_t GbkDecoder::decode(std::uint16_t code) {
    const auto pair = encodeGlyphCode(code);
    const char in[2] = {static_cast<char>(pair[0]), static_cast<char>(pair[1])};
    wchar_t out[2] = {};
    // Both bytes must make one character (every GBK character is in the
    // Basic Multilingual Plane): two ASCII bytes make two, a bad pair none.
    if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, out, 2) != 1) return 0;
    return static_cast<char32_t>(out[0]);
}

} // namespace glyphs
