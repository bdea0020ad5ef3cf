// GBK decoding through iconv, one converter per decoder.
#include "glyphs/gbk.h"

#include <iconv.h>
#include <stdexcept>

namespace glyphs {

GbkDecoder::GbkDecoder() {
    iconv_t cd = iconv_open("UTF-32LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert from CP936 (GBK)");
    converter_ = cd;
}

GbkDecoder::~GbkDecoder() {
    iconv_close(static_cast<iconv_t>(converter_));
}

char32_t GbkDecoder::decode(std::uint16_t code) {
    iconv_t cd = static_cast<iconv_t>(converter_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // no shift state left from a failed code
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 2;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Both bytes must make one character: a lead byte below 0x80 makes two.
    if (inLeft != 0 || sizeof out - outLeft != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                 static_cast<std::uint32_t>(out[3]) << 24);
}

} // namespace glyphs
