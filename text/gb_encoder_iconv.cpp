// GB2312 and GBK encoding through iconv, one converter each per encoder.
#include "text/gb_encoder.h"

#include "glyphs/glyph_code_format.h"
#include "glyphs/iconv_converter.h"

namespace text {

namespace {

std::uint16_t convert(glyphs::IconvConverter& converter, char32_t character) {
    const char in[4] = {
        static_cast<char>(character & 0xFF), static_cast<char>(character >> 8 & 0xFF),
        static_cast<char>(character >> 16 & 0xFF), static_cast<char>(character >> 24)};
    char out[8] = {};
    const auto* u = reinterpret_cast<const std::uint8_t*>(out);
    // Exactly one lead byte and its trail byte; anything else is no cell's code.
    if (converter.convert(in, out) != 2u || u[0] < 0x81) return 0;
    return glyphs::decodeGlyphCode(u[0], u[1]);
}

} // namespace

struct GbEncoder::Converters {
    glyphs::IconvConverter gb2312{"GB2312", "UTF-32LE", "iconv cannot convert to GB2312"};
    glyphs::IconvConverter gbk{"GBK", "UTF-32LE", "iconv cannot convert to GBK"};
};

GbEncoder::GbEncoder() : converters_(std::make_unique<Converters>()), known_(0x10000, kNotAsked) {}

GbEncoder::~GbEncoder() = default;

std::uint16_t GbEncoder::ask(char32_t character) {
    const bool plane0 = character < known_.size();
    std::uint16_t code = convert(converters_->gb2312, character);
    if (code == 0) code = convert(converters_->gbk, character);
    if (plane0) known_[character] = code;
    return code;
}

} // namespace text
