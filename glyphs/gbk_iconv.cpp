// GBK decoding through iconv, one converter per decoder.
#include "glyphs/gbk.h"

#include "glyphs/glyph_code_format.h"
#include "glyphs/iconv_converter.h"

namespace glyphs {

struct GbkDecoder::Converter {
    IconvConverter iconv{"UTF-32LE", "CP936", "iconv cannot convert from CP936 (GBK)"};
};

GbkDecoder::GbkDecoder() : converter_(std::make_unique<Converter>()) {}

GbkDecoder::~GbkDecoder() = default;

char32_t GbkDecoder::decode(std::uint16_t code) {
    const auto pair = encodeGlyphCode(code);
    const char in[2] = {static_cast<char>(pair[0]), static_cast<char>(pair[1])};
    char out[8] = {};
    // Both bytes must make one character: a lead byte below 0x80 makes two.
    if (converter_->iconv.convert(in, out) != 4u) return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(out);
    return static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 |
                                 static_cast<std::uint32_t>(u[3]) << 24);
}

} // namespace glyphs
