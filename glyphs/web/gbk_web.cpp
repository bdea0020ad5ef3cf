// GBK decoding in the browser: the browser's own decoder, asked once for the
// whole code page (gbk_table.js), since the C library has none.
#include "glyphs/gbk.h"

#include <vector>

extern "C" void vastreme_gbk_table(char32_t* into);

namespace glyphs {

struct GbkDecoder::Converter {
    std::vector<char32_t> table = std::vector<char32_t>(0x10000);
    Converter() { vastreme_gbk_table(table.data()); }
};

GbkDecoder::GbkDecoder() : converter_(std::make_unique<Converter>()) {}

GbkDecoder::~GbkDecoder() = default;

char32_t GbkDecoder::decode(std::uint16_t code) {
    return code >= 0x8100 ? converter_->table[code]
                          : 0; // a lead byte below 0x81 makes two characters
}

} // namespace glyphs
