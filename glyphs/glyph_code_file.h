// The glyph code file: a run of double-byte GB2312 codes, high byte first,
// with no header, separators or line structure. Every pair of bytes is one
// code whatever its value, so a CR LF is a code too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

namespace glyphs {

// A failure to read the glyph code file. what() is the exact text the user
// sees: "File not found", "File access denied", "Read beyond end of file" or
// "File too large".
class GlyphFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kFileAccessDenied = "File access denied";
inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";
inline constexpr const char* kFileTooLarge = "File too large";

// The most codes a file may hold: the glyph count is a 32-bit signed number.
inline constexpr std::size_t kMaxGlyphCodes = std::numeric_limits<std::int32_t>::max();

// The codes of every complete pair, in file order, and whether a lone last
// byte followed them (a read beyond the end for its missing partner).
struct GlyphCodes {
    std::vector<std::uint16_t> codes;
    bool oddTail = false;
};

// Pure decoding of the file's bytes.
GlyphCodes decodeGlyphCodes(std::span<const std::uint8_t> bytes);

// Reads the whole file in bulk straight into codes (2 bytes a code in memory).
// Opens it for reading only. Throws GlyphFileError(kFileNotFound) when it
// does not exist, GlyphFileError(kFileAccessDenied) when it cannot be read
// (no permission, a folder of that name) and GlyphFileError(kFileTooLarge)
// when it holds more than maxCodes codes: a regular file is refused by its
// size before anything is read, and a stream that never ends (a FIFO, a
// device) is read no further than that. The odd tail is reported, not
// thrown, so the caller can build the complete pairs first.
GlyphCodes readGlyphCodeFile(const std::filesystem::path& path,
                             std::size_t maxCodes = kMaxGlyphCodes);

} // namespace glyphs
