// The glyph code file's format, stated once for the program that reads it
// and the command that writes it: its name, how many codes it may hold and
// how one code is laid out as two bytes. Header-only and standard-only, so
// vastreme-text uses it without linking the glyph builder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace glyphs {

// The file the program reads from its working folder.
inline constexpr const char* kGlyphCodeFileName = "UnicodeGB.txt";

// The most codes a file may hold: the glyph count is a 32-bit signed number.
inline constexpr std::size_t kMaxGlyphCodes = std::numeric_limits<std::int32_t>::max();

// One code is two bytes, high byte first, whatever the machine's byte order.
constexpr std::uint16_t decodeGlyphCode(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

constexpr std::array<std::uint8_t, 2> encodeGlyphCode(std::uint16_t code) {
    return {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)};
}

} // namespace glyphs
