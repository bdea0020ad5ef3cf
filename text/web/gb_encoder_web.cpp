// GB2312 and GBK encoding in the browser, which can decode GBK but not encode
// it: the decoder's table (glyphs/web/gbk_table.js) turned round once.
#include "text/gb_encoder.h"

#include <vector>

extern "C" void vastreme_gbk_table(char32_t* into);

namespace text {

namespace {
// GB2312's codes: both bytes in A1..FE.
bool inGb2312(unsigned code) {
    return code >> 8 >= 0xA1 && (code & 0xFF) >= 0xA1;
}
} // namespace

struct GbEncoder::Converters {
    std::vector<char32_t> decoded = std::vector<char32_t>(0x10000);
    // Characters past the Basic Multilingual Plane with a code (GBK has none
    // today, but the table is the browser's), as pairs.
    std::vector<std::pair<char32_t, std::uint16_t>> beyond;
};

GbEncoder::GbEncoder() : converters_(std::make_unique<Converters>()), known_(0x10000, kNotAsked) {
    vastreme_gbk_table(converters_->decoded.data());
    // GB2312 decides first, then the lowest GBK code, as the converters do
    // elsewhere: each character's code is settled here once, not asked for.
    for (int pass = 0; pass < 2; ++pass)
        for (unsigned code = 0x8140; code <= 0xFEFE; ++code) {
            const char32_t c = converters_->decoded[code];
            if (c == 0 || inGb2312(code) != (pass == 0)) continue;
            if (c < known_.size()) {
                if (known_[c] == kNotAsked) known_[c] = static_cast<std::uint16_t>(code);
            } else {
                converters_->beyond.emplace_back(c, static_cast<std::uint16_t>(code));
            }
        }
}

GbEncoder::~GbEncoder() = default;

std::uint16_t GbEncoder::ask(char32_t character) {
    for (const auto& [c, code] : converters_->beyond)
        if (c == character) return code;
    if (character < known_.size()) known_[character] = 0;
    return 0;
}

} // namespace text
