// Reading the glyph code file: a run of double-byte GB2312 codes (laid out
// as glyphs/glyph_code_format.h says) with no header, separators or line
// structure. Every pair of bytes is one code whatever its value, so a CR LF
// is a code too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "glyphs/glyph_code_array.h"
#include "glyphs/glyph_code_format.h"

namespace glyphs {

// A failure to read the glyph code file. what() is the exact text the error
// box shows: "File not found", "File access denied", "Read beyond end of
// file" or "File too large". report() is the longer line for standard error:
// the full path that was tried, that text, and what the reader knows of why.
class GlyphFileError : public std::runtime_error {
public:
    explicit GlyphFileError(const char* text, std::filesystem::path path = {},
                            std::string detail = {})
        : std::runtime_error(text), path_(std::move(path)), detail_(std::move(detail)) {}
    const std::filesystem::path& path() const { return path_; }
    // "PATH: TEXT. DETAIL", or "TEXT." without a path.
    std::string report() const;

private:
    std::filesystem::path path_;
    std::string detail_;
};

inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kFileAccessDenied = "File access denied";
inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";
inline constexpr const char* kFileTooLarge = "File too large";

// The codes of every complete pair, in file order, and whether a lone last
// byte followed them (a read beyond the end for its missing partner).
struct GlyphCodes {
    GlyphCodeArray codes;
    bool oddTail = false;
};

// How much the reader may take. A file that needs more is "File too large".
struct GlyphFileLimits {
    std::size_t maxCodes = kMaxGlyphCodes;
    // Most bytes the codes may occupy; 0 means half of the memory available
    // when reading begins, so that an endless input ends in an error box,
    // not in the out-of-memory killer.
    std::size_t maxBytes = 0;
};

// Half of the memory the system says is available now (MemAvailable), in bytes.
std::size_t halfOfAvailableMemory();

// The error for a file whose last byte has no partner after `codes` complete
// codes, naming the file, its length and the usual cause.
GlyphFileError oddLengthError(const std::filesystem::path& path, std::uint64_t codes);

// A count as the reader's messages write it, in groups of three: 1,048,576.
std::string groupedCount(std::uint64_t n);

// A file opened for reading only, as the reader opens the glyph file (so a
// read-only file loads), and closed when this goes. Throws
// GlyphFileError(kFileNotFound) when it does not exist and
// GlyphFileError(kFileAccessDenied) when it cannot be read (no permission, a
// folder of that name), naming the file by its absolute path. --text opens
// its text the same way.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& given);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int descriptor() const { return fd_; }
    // The absolute path, for messages.
    const std::filesystem::path& path() const { return path_; }
    // Whether it is a regular file, whose size is then known.
    bool regular() const { return regular_; }
    std::uintmax_t size() const { return size_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool regular_ = false;
    std::uintmax_t size_ = 0;
};

// Pure decoding of the file's bytes.
GlyphCodes decodeGlyphCodes(std::span<const std::uint8_t> bytes);

// Reads the whole file in bulk straight into codes (2 bytes a code in memory,
// in a block that grows without copying). Opens it for reading only. Throws
// GlyphFileError(kFileNotFound) when it does not exist,
// GlyphFileError(kFileAccessDenied) when it cannot be read (no permission, a
// folder of that name) and GlyphFileError(kFileTooLarge) when it holds more
// codes than the limits allow or memory for more cannot be had: a regular
// file is refused by its size before anything is read, and a stream that
// never ends (a FIFO, a device) is read no further than that. Errors name
// the file by its absolute path. The odd tail is reported, not thrown, so
// the caller can build the complete pairs first.
GlyphCodes readGlyphCodeFile(const std::filesystem::path& path, GlyphFileLimits limits = {});

} // namespace glyphs
