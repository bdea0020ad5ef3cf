// Unicode characters to double-byte codes, GB2312 first and GBK (code page
// 936) for the rest, as the glyph code file holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace text {

class GbEncoder {
public:
    GbEncoder();
    ~GbEncoder();
    GbEncoder(const GbEncoder&) = delete;
    GbEncoder& operator=(const GbEncoder&) = delete;

    // The character's double-byte code, high byte in the high half: its
    // GB2312 code where it has one, otherwise its GBK code; 0 when it has
    // neither. Single-byte results are not codes, so ASCII, control
    // characters and the euro sign (0x80 in code page 936) all give 0.
    std::uint16_t encode(char32_t character) {
        if (character < known_.size() && known_[character] != kNotAsked) return known_[character];
        return ask(character);
    }

private:
    std::uint16_t ask(char32_t character);

    // The system's converters, GB2312 and GBK: iconv on Linux
    // (gb_encoder_iconv.cpp), code pages 20936 and 936 on Windows
    // (gb_encoder_win32.cpp). GB2312 decides first: for a few symbols
    // (U+2015, U+30FB) GBK gives another code than GB2312 does.
    struct Converters;
    std::unique_ptr<Converters> converters_;
    // Each answer for the Basic Multilingual Plane once asked, kNotAsked
    // before: a text repeats its characters, and a conversion per character would
    // make reading slower than the glyph file's reader by far.
    static constexpr std::uint16_t kNotAsked = 0xFFFF; // FF is no trail byte: never a code
    std::vector<std::uint16_t> known_;
};

} // namespace text
