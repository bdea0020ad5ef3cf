// GB2312 and GBK encoding through iconv, one converter each per encoder.
#include "text/gb_encoder.h"

#include <iconv.h>
#include <stdexcept>
#include <string>

namespace text {

namespace {

void* openConverter(const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert to ") + encoding);
    return cd;
}

std::uint16_t convert(void* converter, char32_t character) {
    iconv_t cd = static_cast<iconv_t>(converter);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // no state left from a failed character
    char in[4] = {static_cast<char>(character & 0xFF), static_cast<char>(character >> 8 & 0xFF),
                  static_cast<char>(character >> 16 & 0xFF), static_cast<char>(character >> 24)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Exactly one lead byte and its trail byte; anything else is no cell's code.
    if (sizeof out - outLeft != 2 || out[0] < 0x81) return 0;
    return static_cast<std::uint16_t>(out[0] << 8 | out[1]);
}

} // namespace

GbEncoder::GbEncoder() : gb2312_(openConverter("GB2312")) {
    try {
        gbk_ = openConverter("GBK");
    } catch (...) {
        iconv_close(static_cast<iconv_t>(gb2312_));
        throw;
    }
}

GbEncoder::~GbEncoder() {
    iconv_close(static_cast<iconv_t>(gbk_));
    iconv_close(static_cast<iconv_t>(gb2312_));
}

std::uint16_t GbEncoder::encode(char32_t character) {
    if (const std::uint16_t code = convert(gb2312_, character)) return code;
    return convert(gbk_, character);
}

} // namespace text
