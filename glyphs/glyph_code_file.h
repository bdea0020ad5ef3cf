// The glyph code file: a run of double-byte GB2312 codes, high byte first,
// with no header, separators or line structure. Every pair of bytes is one
// code whatever its value, so a CR LF is a code too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace glyphs {

// A failure to read the glyph code file. what() is the exact text the user
// sees: "File not found", "File access denied" or "Read beyond end of file".
class GlyphFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kFileAccessDenied = "File access denied";
inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";

// The codes of every complete pair, in file order, and whether a lone last
// byte followed them (a read beyond the end for its missing partner).
struct GlyphCodes {
    std::vector<std::uint16_t> codes;
    bool oddTail = false;
};

// Pure decoding of the file's bytes.
GlyphCodes decodeGlyphCodes(std::span<const std::uint8_t> bytes);

// Reads the whole file in bulk and decodes it. Opens it for reading only.
// Throws GlyphFileError(kFileNotFound) when it does not exist and
// GlyphFileError(kFileAccessDenied) when it cannot be read (no permission,
// a folder of that name). The odd tail is reported, not thrown, so the caller
// can build the complete pairs first.
GlyphCodes readGlyphCodeFile(const std::filesystem::path& path);

} // namespace glyphs
