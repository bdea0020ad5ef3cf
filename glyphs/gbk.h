// Double-byte codes to Unicode characters, as GBK (code page 936) text reads
// them. GBK is the superset of GB2312 that the Chinese faces are mapped by.
#pragma once

#include <cstdint>
#include <memory>

namespace glyphs {

class GbkDecoder {
public:
    GbkDecoder();
    ~GbkDecoder();
    GbkDecoder(const GbkDecoder&) = delete;
    GbkDecoder& operator=(const GbkDecoder&) = delete;

    // The one character that the two bytes (high byte first) encode, or 0
    // when they are not exactly one double-byte GBK character: two ASCII
    // bytes, a CR LF or an unassigned code all give 0.
    char32_t decode(std::uint16_t code);

private:
    // The system's converter: iconv on Linux (gbk_iconv.cpp), code page 936
    // on Windows (gbk_win32.cpp).
    struct Converter;
    std::unique_ptr<Converter> converter_;
};

} // namespace glyphs
