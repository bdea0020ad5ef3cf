// UTF-8 decoding by the table of well-formed sequences, line counting and
// the choice of each character's cell.
#include "text/text_codes.h"

#include <cstdio>
#include <utility>

namespace text {

namespace {

// The character whose code fills the cell of `c`: ASCII is single-byte in
// GB2312, so its full-width twin, and a space the ideographic space.
char32_t cellCharacter(char32_t c) {
    if (c == ' ') return U'\u3000';
    if (c >= 0x21 && c <= 0x7E) return c - 0x21 + U'\uFF01';
    return c;
}

} // namespace

TextConverter::TextConverter(GbEncoder& encoder, std::size_t maxCharacters)
    : encoder_(encoder), maxCharacters_(maxCharacters) {
    for (char32_t c = 0x20; c < 0x7F; ++c)
        ascii_[c - 0x20] = encoder_.encode(cellCharacter(c));
}

bool TextConverter::feed(std::span<const std::uint8_t> piece) {
    for (const std::uint8_t b : piece) {
        if (stopped_) return false;
        if (needed_ == 0) {
            sequenceStart_ = offset_;
            // Lead bytes and the range of the byte after them, as Unicode's
            // table of well-formed UTF-8 has them: the narrowed ranges shut
            // out overlong forms, surrogates and code points past U+10FFFF.
            lower_ = 0x80;
            upper_ = 0xBF;
            if (b < 0x80) {
                ++offset_;
                // Printable ASCII, the bulk of many a text, past the start and
                // outside a run left out: its code from the table, skipping
                // the rarer cases character() sorts out.
                const std::uint16_t code = b >= 0x20 && b < 0x7F ? ascii_[b - 0x20] : 0;
                if (code != 0 && !atStart_ && !run_ && characters_ < maxCharacters_) {
                    afterCr_ = false;
                    ++column_;
                    ++characters_;
                    result_.bytes.push_back(static_cast<std::uint8_t>(code >> 8));
                    result_.bytes.push_back(static_cast<std::uint8_t>(code & 0xFF));
                    continue;
                }
                character(b);
                continue;
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed_ = 1;
                partial_ = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed_ = 2;
                partial_ = b & 0x0F;
                if (b == 0xE0) lower_ = 0xA0;
                if (b == 0xED) upper_ = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed_ = 3;
                partial_ = b & 0x07;
                if (b == 0xF0) lower_ = 0x90;
                if (b == 0xF4) upper_ = 0x8F;
            } else {
                fail(sequenceStart_);
                return false;
            }
        } else {
            if (b < lower_ || b > upper_) {
                fail(sequenceStart_);
                return false;
            }
            partial_ = partial_ << 6 | (b & 0x3F);
            lower_ = 0x80;
            upper_ = 0xBF;
            if (--needed_ == 0) {
                ++offset_;
                character(partial_);
                continue;
            }
        }
        ++offset_;
    }
    return !stopped_;
}

void TextConverter::character(char32_t c) {
    const bool first = atStart_;
    atStart_ = false;
    if (first && c == 0xFEFF) return; // a byte-order mark says nothing about the text
    const bool completesCrLf = afterCr_ && c == '\n';
    afterCr_ = c == '\r';
    if (completesCrLf) return;
    if (c == '\n' || c == '\r') {
        endRun();
        ++line_;
        column_ = 0;
        return;
    }
    ++column_;
    const std::uint16_t code = encoder_.encode(cellCharacter(c));
    // Codes and characters left out each have the limit: either past it,
    // the text holds more characters than that.
    std::size_t& counted = code == 0 ? leftOutCount_ : characters_;
    if (counted >= maxCharacters_) {
        result_.tooManyCharacters = true;
        stopped_ = true;
        return;
    }
    ++counted;
    if (code == 0) {
        if (run_ && run_->character == c && run_->line == line_ &&
            run_->column + run_->count == column_) {
            ++run_->count;
            return;
        }
        endRun();
        run_ = LeftOut{line_, column_, c};
        return;
    }
    endRun();
    const auto pair = glyphs::encodeGlyphCode(code);
    result_.bytes.push_back(pair[0]);
    result_.bytes.push_back(pair[1]);
}

void TextConverter::fail(std::size_t offset) {
    result_.invalid = TextPosition{line_, column_ + 1, offset};
    stopped_ = true;
}

std::vector<std::uint8_t> TextConverter::takeBytes() {
    std::vector<std::uint8_t> taken;
    taken.swap(result_.bytes);
    return taken;
}

void TextConverter::endRun() {
    if (run_) result_.leftOut.push_back(*run_);
    run_.reset();
}

void TextConverter::takeBytes(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    bytes.swap(result_.bytes);
}

std::vector<LeftOut> TextConverter::takeLeftOut() {
    std::vector<LeftOut> taken;
    taken.swap(result_.leftOut);
    return taken;
}

TextCodes TextConverter::finish() {
    endRun();
    if (!stopped_ && needed_ > 0) fail(sequenceStart_);
    if (stopped_) {
        result_.bytes.clear();
        result_.bytes.shrink_to_fit();
    }
    stopped_ = true;
    return std::move(result_);
}

std::string leftOutReport(const std::string& inputName, const LeftOut& c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.character));
    std::string line = inputName + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) +
                       ": " + code + " has no GBK code; left out";
    if (c.count > 1)
        line += ", here and in the " +
                (c.count == 2 ? std::string("column") : std::to_string(c.count - 1) + " columns") +
                " after it";
    return line;
}

TextCodes textCodes(std::span<const std::uint8_t> utf8, GbEncoder& encoder,
                    std::size_t maxCharacters) {
    TextConverter converter(encoder, maxCharacters);
    converter.feed(utf8);
    return converter.finish();
}

} // namespace text
