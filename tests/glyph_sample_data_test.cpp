// The bundled sample "UnicodeGB.txt" is its UTF-8 source encoded as GB2312,
// double-byte characters only, enough to fill the wall and cross the
// 256-list block.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <iterator>
#include <string>

#include "glyphs/glyph_code_file.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Strict conversion: throws on any character GB2312 lacks.
std::string toGb2312(std::string utf8) {
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GB2312 in iconv");
    std::string out(utf8.size() * 2, '\0');
    char* in = utf8.data();
    char* o = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    const std::size_t result = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("not GB2312 at UTF-8 byte " +
                                 std::to_string(utf8.size() - inLeft));
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

TEST(GlyphSampleData, IsItsUtf8SourceInGb2312) {
    const std::string source = slurp(VASTREME_SOURCE_DIR "/data/UnicodeGB.utf8.txt");
    const std::string sample = slurp(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(toGb2312(source), sample);
}

TEST(GlyphSampleData, HoldsOnlyDoubleByteCharactersAndMoreThanOneBlock) {
    const glyphs::GlyphCodes read =
        glyphs::readGlyphCodeFile(VASTREME_SOURCE_DIR "/data/UnicodeGB.txt");
    EXPECT_FALSE(read.oddTail);
    EXPECT_GE(read.codes.size(), 300u);
    for (std::uint16_t code : read.codes) {
        // GB2312 double-byte characters: both bytes in A1..FE (no CR LF, no ASCII)
        EXPECT_GE(code >> 8, 0xA1) << std::hex << code;
        EXPECT_GE(code & 0xFF, 0xA1) << std::hex << code;
        EXPECT_LE(code >> 8, 0xFE) << std::hex << code;
        EXPECT_LE(code & 0xFF, 0xFE) << std::hex << code;
    }
}
