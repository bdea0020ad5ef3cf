// Hostile and large glyph code files through the real decoder and list
// compiler in real Mesa GL: no exception, solids bounded by the distinct
// characters (every code that is not a GBK character sharing the missing
// glyph), solids only for what is shown, and lists where the program draws
// them. Files are generated here.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_code_file.h"
#include "glyphs/glyph_lists.h"
#include "glyphs/typeface.h"
#include "scene/fineness.h"
#include "tests/fixtures/fixtures.h"
#include "tests/gl_test_context.h"

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::mt19937 random(7001);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<std::uint8_t> everyCode() {
    std::vector<std::uint8_t> bytes;
    for (unsigned code = 0; code < 65536; ++code)
        bytes.insert(bytes.end(), {std::uint8_t(code >> 8), std::uint8_t(code & 0xFF)});
    return bytes;
}

std::vector<std::uint8_t> repeated(std::initializer_list<std::uint8_t> pattern, std::size_t times) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < times; ++i)
        bytes.insert(bytes.end(), pattern);
    return bytes;
}

std::vector<std::uint8_t> singleByteText() {
    const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789!\r\n";
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < 100000)
        bytes.insert(bytes.end(), line.begin(), line.end());
    return bytes;
}

struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    std::size_t minSolids; // distinct glyphs the face must give this file
    std::size_t maxSolids;
};

// The face has about 7,500 GB2312 glyphs; GBK has about 21,900 characters.
const Case kCases[] = {
    {"1 MiB of random bytes", [] { return randomBytes(1 << 20); }, 6763, 21900},
    {"every one of the 65,536 codes", everyCode, 6763, 21900},
    {"one code repeated 200,000 times",
     [] {
         return repeated({0xB0, 0xA1}, 200000);
     },
     1, 1},
    {"all CR LF",
     [] {
         return repeated({0x0D, 0x0A}, 100000);
     },
     1, 1},
    {"only single-byte text", singleByteText, 1, 1},
};

class HostileFile : public testing::TestWithParam<Case> {};

TEST_P(HostileFile, BuildsBoundedSolidsAndEveryListItIsAskedFor) {
    const Case& c = GetParam();
    const std::vector<std::uint8_t> bytes = c.bytes();
    glyphs::GlyphCodes file;
    ASSERT_NO_THROW(file = glyphs::decodeGlyphCodes(bytes));
    EXPECT_FALSE(file.oddTail);
    ASSERT_EQ(file.codes.size(), bytes.size() / 2);

    GlTestContext gl(16, 16);
    glyphs::GlyphLists lists;
    ASSERT_NO_THROW(lists = glyphs::compileGlyphLists(
                        fixtures::programFace(), file.codes, glyphs::GlyphListBase, 221,
                        glyphs::kWallToleranceEm, scene::kFrontToleranceEm));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(lists.size(), file.codes.size());

    // Codes that are not one GBK character all share the missing glyph's solid.
    glyphs::GbkDecoder decoder;
    std::vector<int> isCharacter(65536, -1);
    std::set<std::uint32_t> missingSolids, solids, wallSolids;
    for (std::size_t k = 0; k < file.codes.size(); ++k) {
        int& known = isCharacter[file.codes[k]];
        if (known < 0) known = decoder.decode(file.codes[k]) != 0;
        if (!known) missingSolids.insert(lists.solidName(k));
        solids.insert(lists.solidName(k));
        if (k < 221) wallSolids.insert(lists.solidName(k));
    }
    EXPECT_LE(missingSolids.size(), 1u);
    EXPECT_GE(solids.size(), c.minSolids);
    EXPECT_LE(solids.size(), c.maxSolids);
    // Only the wall's solids are made at start-up, however large the file.
    EXPECT_EQ(lists.solidCount(), wallSolids.size());
    for (std::uint32_t solid : wallSolids)
        ASSERT_TRUE(glIsList(solid)) << "solid " << solid;

    // The wall's lists exist from the start; the last one once it is asked for.
    const std::size_t last = file.codes.size() - 1;
    for (std::size_t k = 0; k < std::min<std::size_t>(221, file.codes.size()); ++k)
        ASSERT_TRUE(glIsList(glyphs::GlyphListBase + GLuint(k))) << k;
    EXPECT_EQ(bool(glIsList(glyphs::GlyphListBase + GLuint(last))), last < 221);
    lists.showInFront(last);
    EXPECT_TRUE(glIsList(glyphs::GlyphListBase + GLuint(last)));
    lists.showInFront(0);
    lists.ensureList(last);
    EXPECT_TRUE(glIsList(glyphs::GlyphListBase + GLuint(last)));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

} // namespace
