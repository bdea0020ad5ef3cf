// UTF-8 text to glyph codes: which bytes each text gives, which characters
// are left out and where, and where invalid UTF-8 is found. The expected
// codes were read off iconv (GB2312, then GBK), not worked out here.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "glyphs/gbk.h"
#include "glyphs/glyph_code_file.h"
#include "text/text_codes.h"

namespace {

struct TextCase {
    const char* name;
    std::string_view utf8;
    std::vector<std::uint8_t> bytes;
    std::vector<text::LeftOut> leftOut;
    std::optional<text::TextPosition> invalid;
};

using namespace std::string_view_literals; // sizes of texts holding NUL

const TextCase kCases[] = {
    {"poem with CR LF, LF and a trailing newline",
     "春眠不觉晓，\r\n处处闻啼鸟。\n",
     {0xB4, 0xBA, 0xC3, 0xDF, 0xB2, 0xBB, 0xBE, 0xF5, 0xCF, 0xFE, 0xA3, 0xAC,
      0xB4, 0xA6, 0xB4, 0xA6, 0xCE, 0xC5, 0xCC, 0xE4, 0xC4, 0xF1, 0xA1, 0xA3},
     {},
     {}},
    {"byte-order mark at the start", "\xEF\xBB\xBF啊", {0xB0, 0xA1}, {}, {}},
    {"byte-order mark later is a character with no code",
     "啊\xEF\xBB\xBF",
     {0xB0, 0xA1},
     {{1, 2, 0xFEFF}},
     {}},
    // Full-width forms; '$' and '~' have GB2312 codes outside row A3.
    {"ASCII words, punctuation and spaces",
     "Hi, A~$",
     {0xA3, 0xC8, 0xA3, 0xE9, 0xA3, 0xAC, 0xA1, 0xA1, 0xA3, 0xC1, 0xA1, 0xAB, 0xA1, 0xE7},
     {},
     {}},
    {"traditional character outside GB2312, inside GBK", "車", {0xDC, 0x87}, {}, {}},
    // GBK alone would give A8 44; the GB2312 table decides first.
    {"horizontal bar takes its GB2312 code", "\u2015", {0xA1, 0xAA}, {}, {}},
    {"euro sign is single-byte 0x80 in GBK", "啊€", {0xB0, 0xA1}, {{1, 2, 0x20AC}}, {}},
    {"emoji on the second line, columns in characters",
     "啊\n口😀口",
     {0xB0, 0xA1, 0xBF, 0xDA, 0xBF, 0xDA},
     {{2, 2, 0x1F600}},
     {}},
    {"CJK Extension B, tab and NUL have no code",
     "\t\U00020000\n口\0"sv,
     {0xBF, 0xDA},
     {{1, 1, 0x09}, {1, 2, 0x20000}, {2, 2, 0x00}},
     {}},
    {"lone CR, then CR LF: two line breaks", "啊\r\r\n😀", {0xB0, 0xA1}, {{3, 1, 0x1F600}}, {}},
    {"LF CR is two line breaks", "\n\r😀", {}, {{3, 1, 0x1F600}}, {}},
    {"invalid byte, with line, column and offset", "啊\n口\xFF口", {}, {}, {{2, 2, 7}}},
    {"overlong slash", "口\xC0\xAF", {}, {}, {{1, 2, 3}}},
    {"overlong three-byte form", "\xE0\x80\xAF", {}, {}, {{1, 1, 0}}},
    {"surrogate", "啊\xED\xA0\x80", {}, {}, {{1, 2, 3}}},
    {"past U+10FFFF", "\xF4\x90\x80\x80", {}, {}, {{1, 1, 0}}},
    {"sequence cut short by the end", "口\xE5\x8F", {}, {}, {{1, 2, 3}}},
    {"sequence cut short by ASCII", "\xE5\x41", {}, {}, {{1, 1, 0}}},
    {"lone continuation byte after a line break", "口\r\n\x80", {}, {}, {{2, 1, 5}}},
    {"empty input", "", {}, {}, {}},
    {"only line breaks and a byte-order mark", "\xEF\xBB\xBF\r\n\n\r", {}, {}, {}},
};

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void expectResult(const text::TextCodes& got, const std::vector<text::LeftOut>& leftOut,
                  const TextCase& c) {
    EXPECT_EQ(got.bytes, c.bytes);
    ASSERT_EQ(leftOut.size(), c.leftOut.size());
    for (std::size_t k = 0; k < leftOut.size(); ++k) {
        EXPECT_EQ(leftOut[k].line, c.leftOut[k].line) << k;
        EXPECT_EQ(leftOut[k].column, c.leftOut[k].column) << k;
        EXPECT_EQ(leftOut[k].character, c.leftOut[k].character) << k;
    }
    ASSERT_EQ(got.invalid.has_value(), c.invalid.has_value());
    if (c.invalid) {
        EXPECT_EQ(got.invalid->line, c.invalid->line);
        EXPECT_EQ(got.invalid->column, c.invalid->column);
        EXPECT_EQ(got.invalid->offset, c.invalid->offset);
    }
    EXPECT_FALSE(got.tooManyCharacters);
}

} // namespace

TEST(TextCodes, WholeText) {
    text::GbEncoder encoder;
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const text::TextCodes got = text::textCodes(bytesOf(c.utf8), encoder);
        expectResult(got, got.leftOut, c);
    }
}

// A character, a CR LF or a byte-order mark split between two reads must
// come out as when read at once. Bytes taken as they are made, then the rest
// from finish(), are the whole text's bytes: none lost, none given twice; on
// failure the rest is empty and what was taken is the caller's to discard.
TEST(TextCodes, OneByteAtATime) {
    text::GbEncoder encoder;
    for (const TextCase& c : kCases)
        for (const bool takeBytes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (takeBytes ? ", bytes taken as they come" : ""));
            text::TextConverter converter(encoder);
            std::vector<text::LeftOut> leftOut;
            std::vector<std::uint8_t> taken;
            for (const std::uint8_t b : bytesOf(c.utf8)) {
                converter.feed({&b, 1});
                for (const text::LeftOut& l : converter.takeLeftOut())
                    leftOut.push_back(l);
                if (!takeBytes) continue;
                const std::vector<std::uint8_t> piece = converter.takeBytes();
                taken.insert(taken.end(), piece.begin(), piece.end());
            }
            text::TextCodes got = converter.finish();
            leftOut.insert(leftOut.end(), got.leftOut.begin(), got.leftOut.end());
            if (!got.invalid) got.bytes.insert(got.bytes.begin(), taken.begin(), taken.end());
            expectResult(got, leftOut, c);
        }
}

// Only characters that get a code count towards the limit.
TEST(TextCodes, RefusesMoreCharactersThanTheLimit) {
    text::GbEncoder encoder;
    const text::TextCodes atLimit = text::textCodes(bytesOf("啊\n口😀啊"), encoder, 3);
    EXPECT_FALSE(atLimit.tooManyCharacters);
    EXPECT_EQ(atLimit.bytes.size(), 6u);

    const text::TextCodes over = text::textCodes(bytesOf("啊口啊口"), encoder, 3);
    EXPECT_TRUE(over.tooManyCharacters);
    EXPECT_TRUE(over.bytes.empty());
}

// Codes already taken still count: the limit is on the whole text.
TEST(TextCodes, CountsTakenCodesTowardsTheLimit) {
    text::GbEncoder encoder;
    text::TextConverter converter(encoder, 3);
    EXPECT_TRUE(converter.feed(bytesOf("啊口")));
    EXPECT_EQ(converter.takeBytes().size(), 4u);
    EXPECT_TRUE(converter.feed(bytesOf("啊")));
    EXPECT_EQ(converter.takeBytes().size(), 2u);
    EXPECT_FALSE(converter.feed(bytesOf("口")));
    EXPECT_TRUE(converter.finish().tooManyCharacters);
}

// Characters left out have the limit apart from the codes, so an endless
// run of them (/dev/zero) ends too; up to it they are reported, not refused.
TEST(TextCodes, CharactersLeftOutHaveTheLimitToo) {
    text::GbEncoder encoder;
    const text::TextCodes atLimit = text::textCodes(bytesOf("😀啊\t😀"), encoder, 3);
    EXPECT_FALSE(atLimit.tooManyCharacters);
    EXPECT_EQ(atLimit.bytes.size(), 2u);
    EXPECT_EQ(atLimit.leftOut.size(), 3u);

    const text::TextCodes over = text::textCodes(bytesOf("😀\t😀\t"), encoder, 3);
    EXPECT_TRUE(over.tooManyCharacters);
}

// One character repeated in the columns after it is one report with its
// count, even when the run comes in many pieces; a line break, another
// character or a character with a code ends the run.
TEST(TextCodes, ARunOfOneCharacterLeftOutIsOneReport) {
    const std::string_view text = "\0\0\0\0\0\t\t啊\t\n\t"sv;
    text::GbEncoder encoder;
    text::TextConverter converter(encoder);
    std::vector<text::LeftOut> leftOut;
    for (std::size_t k = 0; k < text.size(); ++k) {
        converter.feed(bytesOf(text.substr(k, 1)));
        for (const text::LeftOut& l : converter.takeLeftOut())
            leftOut.push_back(l);
    }
    for (const text::LeftOut& l : converter.finish().leftOut)
        leftOut.push_back(l);
    const std::vector<std::string> expected = {
        "T:1:1: U+0000 has no GBK code; left out, here and in the 4 columns after it",
        "T:1:6: U+0009 has no GBK code; left out, here and in the column after it",
        "T:1:9: U+0009 has no GBK code; left out",
        "T:2:1: U+0009 has no GBK code; left out",
    };
    std::vector<std::string> reports;
    for (const text::LeftOut& l : leftOut)
        reports.push_back(text::leftOutReport("T", l));
    EXPECT_EQ(reports, expected);
}

TEST(TextCodes, StopsReadingAtTheFirstInvalidSequence) {
    text::GbEncoder encoder;
    text::TextConverter converter(encoder);
    EXPECT_FALSE(converter.feed(bytesOf("口\xFF")));
    EXPECT_FALSE(converter.feed(bytesOf("😀")));
    const text::TextCodes got = converter.finish();
    EXPECT_TRUE(got.leftOut.empty()); // nothing after the invalid byte is looked at
    ASSERT_TRUE(got.invalid.has_value());
    EXPECT_EQ(got.invalid->offset, 3u);
}

// What the program reads back from a made file: every character of the text
// in order, ASCII as its full-width form, line breaks gone, none dropped and
// none shifted by a line break or a single-byte character.
TEST(TextCodes, RoundTripThroughTheProgramsReader) {
    const std::u8string poem =
        u8"\uFEFF床前明月光，\r\n疑是地上霜。\nLi Bai: \"Quiet Night\"\r車龍\n";
    const std::u32string expected =
        U"床前明月光，疑是地上霜。Ｌｉ\u3000Ｂａｉ：\u3000＂Ｑｕｉｅｔ\u3000Ｎｉｇｈｔ＂車龍";
    text::GbEncoder encoder;
    const text::TextCodes made = text::textCodes(
        std::span(reinterpret_cast<const std::uint8_t*>(poem.data()), poem.size()), encoder);
    ASSERT_FALSE(made.invalid);
    EXPECT_TRUE(made.leftOut.empty());

    const glyphs::GlyphCodes read = glyphs::decodeGlyphCodes(made.bytes);
    EXPECT_FALSE(read.oddTail);
    glyphs::GbkDecoder decoder;
    std::u32string shown;
    for (std::uint16_t code : read.codes)
        shown.push_back(decoder.decode(code));
    EXPECT_EQ(shown, expected);
}
