// Codes to characters: GBK (code page 936) decoding of the two bytes.
#include <gtest/gtest.h>

#include "glyphs/gbk.h"

namespace {

struct GbkCase {
    std::uint16_t code;
    char32_t character; // 0: not one double-byte character
};

const GbkCase kCases[] = {
    {0xB0A1, U'啊'},                      // first hanzi of GB2312
    {0xF7FE, U'齄'},                      // last hanzi of GB2312
    {0xBFDA, U'口'}, {0xA1A1, U'\u3000'}, // ideographic space
    {0xA3AC, U'，'},                      // full-width comma
    {0x8140, U'丂'},                      // GBK beyond GB2312
    {0x0D0A, 0},                          // CR LF: two single-byte characters
    {0x4142, 0},                          // "AB"
    {0xB000, 0},                          // lead byte with an invalid trail byte
    {0xFFFF, 0},                          // not a lead byte
};

} // namespace

TEST(GlyphGbk, DecodesExactlyOneDoubleByteCharacter) {
    glyphs::GbkDecoder decoder;
    for (const GbkCase& c : kCases)
        EXPECT_EQ(decoder.decode(c.code), c.character) << std::hex << c.code;
}

TEST(GlyphGbk, AFailedCodeLeavesNoStateForTheNext) {
    glyphs::GbkDecoder decoder;
    EXPECT_EQ(decoder.decode(0xB000), 0u);
    EXPECT_EQ(decoder.decode(0xB0A1), U'啊');
}
