// Reading the glyph code file: bulk reads straight into the codes' block.
// Opening the file and asking for free memory are the system's business
// (glyph_code_file_posix.cpp, glyph_code_file_win32.cpp).
#include "glyphs/glyph_code_file.h"

#include <unistd.h> // read(), which the C runtime has on Windows too

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace glyphs {

GlyphCodes decodeGlyphCodes(std::span<const std::uint8_t> bytes) {
    GlyphCodes result;
    if (!result.codes.grow(bytes.size() / 2)) throw std::bad_alloc();
    result.codes.resize(bytes.size() / 2);
    for (std::size_t k = 0; k < result.codes.size(); ++k)
        result.codes[k] = decodeGlyphCode(bytes[2 * k], bytes[2 * k + 1]);
    result.oddTail = bytes.size() % 2 != 0;
    return result;
}

std::string GlyphFileError::report() const {
    std::string line = path_.empty() ? std::string() : path_.string() + ": ";
    line += what();
    line += '.';
    if (!detail_.empty()) line += ' ' + detail_;
    return line;
}

GlyphFileError oddLengthError(const std::filesystem::path& path, std::uint64_t codes) {
    return GlyphFileError(kReadBeyondEnd, path,
                          "It has " + std::to_string(2 * codes + 1) +
                              " bytes, an odd number: a line break or a single-byte character "
                              "at the end? vastreme-text makes the file from UTF-8 text.");
}

// Built forwards: GCC 12 warns falsely (-Wrestrict) about inserting the
// commas into the digits once this is no longer inlined into one caller.
std::string groupedCount(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
        grouped += digits[k];
    }
    return grouped;
}

GlyphCodes readGlyphCodeFile(const std::filesystem::path& given, GlyphFileLimits limits) {
    const ReadOnlyFile file(given);
    const std::filesystem::path& path = file.path();
    const int fd = file.descriptor();

    // The codes may have what the count allows and the memory budget holds.
    // (A system that tells nothing of its memory leaves the count alone to bound it.)
    std::size_t maxBytes = limits.maxBytes ? limits.maxBytes : halfOfAvailableMemory();
    if (maxBytes == 0) maxBytes = SIZE_MAX;
    const std::size_t maxCodes = std::min(limits.maxCodes, maxBytes / 2);
    const auto tooLarge = [&](std::uint64_t codes) {
        const bool byCount = codes > limits.maxCodes;
        return GlyphFileError(
            kFileTooLarge, path,
            byCount ? "It holds more than " + groupedCount(limits.maxCodes) + " codes."
                    : "Its codes would take more than " + groupedCount(maxBytes >> 20) +
                          " MiB, half of the memory available.");
    };
    const bool regular = file.regular();
    if (regular && file.size() / 2 > maxCodes) throw tooLarge(file.size() / 2);

    // Bytes land in the codes' own block. A regular file's size is only a
    // hint (it may grow while read), one code more lets the read see the end;
    // pipes and /proc files report no size at all.
    GlyphCodes result;
    GlyphCodeArray& codes = result.codes;
    const std::size_t firstRoom =
        regular ? static_cast<std::size_t>(file.size()) / 2 + 1 : std::size_t{1} << 19;
    // Reads of at most this many bytes, with their pages mapped ahead of each
    // (no more than one read's worth beyond the codes).
    constexpr std::size_t kReadBytes = std::size_t{8} << 20;
    std::size_t bytes = 0, prefaulted = 0;
    for (;;) {
        if (bytes / 2 > maxCodes) throw tooLarge(bytes / 2);
        if (bytes / 2 == codes.capacity()) {
            // One code past the limit shows that the input goes on beyond it.
            const std::size_t want =
                std::min(std::max(firstRoom, codes.capacity() * 2), maxCodes + 1);
            if (!codes.grow(want))
                throw GlyphFileError(kFileTooLarge, path,
                                     "No memory for more than " + groupedCount(bytes / 2) +
                                         " codes.");
        }
        auto* buffer = reinterpret_cast<std::uint8_t*>(codes.data());
        const std::size_t room = std::min(2 * codes.capacity() - bytes, kReadBytes);
        if (bytes + room > prefaulted) {
            codes.prefault(prefaulted, bytes + room - prefaulted);
            prefaulted = bytes + room;
        }
        const ssize_t got = ::read(fd, buffer + bytes, room);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw GlyphFileError(kFileAccessDenied, path, std::strerror(errno) + std::string("."));
        }
        bytes += static_cast<std::size_t>(got);
    }
    result.oddTail = bytes % 2 != 0;
    codes.resize(bytes / 2);
    codes.shrinkToFit();
    // The bytes were read in place; each pair becomes its code where it lies.
    for (std::uint16_t* code = codes.data(); code != codes.data() + codes.size(); ++code) {
        const auto* pair = reinterpret_cast<const std::uint8_t*>(code);
        *code = decodeGlyphCode(pair[0], pair[1]);
    }
    return result;
}

} // namespace glyphs
