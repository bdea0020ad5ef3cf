// Double-byte codes to Unicode characters, as GBK (code page 936) text reads
// them. GBK is the superset of GB2312 that the Chinese faces are mapped by.
#pragma once

#include <cstdint>

#include "glyphs/iconv_converter.h"

namespace glyphs {

class GbkDecoder {
public:
    GbkDecoder();

    // The one character that the two bytes (high byte first) encode, or 0
    // when they are not exactly one double-byte GBK character: two ASCII
    // bytes, a CR LF or an unassigned code all give 0.
    char32_t decode(std::uint16_t code);

private:
    IconvConverter converter_;
};

} // namespace glyphs
