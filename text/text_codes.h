// UTF-8 text to the glyph code file's bytes: one double-byte code per
// character, laid out as glyphs/glyph_code_format.h says, so that every
// character fills one cell. No I/O here; text/code_file.h reads and writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "glyphs/glyph_code_format.h"
#include "text/gb_encoder.h"

namespace text {

// Where something is in the text: line and column count from 1, columns in
// characters (not bytes); offset is the byte offset from the start, from 0.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
    std::size_t offset = 0;
};

// A character with no double-byte code, left out of the file: at line and
// column, and in the count - 1 columns after it, where the same character
// follows itself (an endless run of NULs is one report, not billions).
struct LeftOut {
    std::size_t line = 0;
    std::size_t column = 0;
    char32_t character = 0;
    std::size_t count = 1;
};

// The line that names a character left out, for standard error:
// "NAME:LINE:COLUMN: U+XXXX has no GBK code; left out", and for a run, how
// many columns after it hold the same.
std::string leftOutReport(const std::string& inputName, const LeftOut& c);

// What came of the whole text, or of its rest after takeBytes(). On failure
// (invalid UTF-8, too many characters) bytes is empty: nothing of the text
// is to be written, not even what was taken before.
struct TextCodes {
    std::vector<std::uint8_t> bytes;
    std::vector<LeftOut> leftOut;
    std::optional<TextPosition> invalid; // start of the first invalid UTF-8 sequence
    bool tooManyCharacters = false;      // more codes, or characters left out, than the limit
};

// Converts text that arrives in pieces; a character or a CR LF may be split
// between two pieces. Line breaks (LF, CR LF, a lone CR) and a byte-order
// mark at the very start are dropped. Printable ASCII becomes its full-width
// form (U+FF01..U+FF5E) and a space the ideographic space U+3000 before it
// is encoded. A character with no double-byte code is left out and noted.
// The limit bounds the codes made and, apart, the characters left out, so
// that an endless run of characters with no code ends too.
// Overlong forms, surrogates, code points past U+10FFFF and sequences cut
// short are invalid UTF-8.
class TextConverter {
public:
    explicit TextConverter(GbEncoder& encoder, std::size_t maxCharacters = glyphs::kMaxGlyphCodes);

    // Converts the next piece. Returns false once the text is invalid or too
    // long; later pieces are then ignored.
    bool feed(std::span<const std::uint8_t> piece);

    // The codes' bytes made since the last call, so that a caller can write
    // them as it goes rather than hold the whole text's.
    std::vector<std::uint8_t> takeBytes();
    // The same into `bytes`, whose old contents go and whose room the
    // converter keeps for the next piece: a caller that passes one vector
    // each time allocates nothing once the pieces stop growing.
    void takeBytes(std::vector<std::uint8_t>& bytes);

    // The characters left out since the last call, so that a caller can
    // report them as it goes rather than hold them all; a run still going on
    // comes when it ends.
    std::vector<LeftOut> takeLeftOut();

    // Ends the text (a sequence cut short by the end is invalid) and hands
    // over the result, with the left-out characters not yet taken.
    TextCodes finish();

private:
    void character(char32_t c);
    void fail(std::size_t offset);
    void endRun();

    GbEncoder& encoder_;
    std::size_t maxCharacters_;
    std::size_t characters_ = 0;   // codes made, taken or not
    std::size_t leftOutCount_ = 0; // characters left out
    TextCodes result_;
    std::optional<LeftOut> run_;              // the last character left out, and its repeats
    std::array<std::uint16_t, 0x5F> ascii_{}; // the codes of U+0020..U+007E's cells
    bool stopped_ = false;
    std::size_t offset_ = 0; // bytes seen so far
    std::size_t line_ = 1;
    std::size_t column_ = 0; // characters seen so far on this line
    bool atStart_ = true;    // nothing decoded yet: a byte-order mark may come
    bool afterCr_ = false;   // an LF next completes a CR LF
    // The UTF-8 sequence being decoded.
    std::size_t sequenceStart_ = 0;
    int needed_ = 0; // continuation bytes still to come
    char32_t partial_ = 0;
    std::uint8_t lower_ = 0x80, upper_ = 0xBF; // bounds of the next continuation byte
};

// The whole text at once.
TextCodes textCodes(std::span<const std::uint8_t> utf8, GbEncoder& encoder,
                    std::size_t maxCharacters = glyphs::kMaxGlyphCodes);

} // namespace text
