// Reading the glyph code file: one bulk read straight into codes.
#include "glyphs/glyph_code_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glyphs {

GlyphCodes decodeGlyphCodes(std::span<const std::uint8_t> bytes) {
    GlyphCodes result;
    result.codes.resize(bytes.size() / 2);
    for (std::size_t k = 0; k < result.codes.size(); ++k)
        result.codes[k] = static_cast<std::uint16_t>(bytes[2 * k] << 8 | bytes[2 * k + 1]);
    result.oddTail = bytes.size() % 2 != 0;
    return result;
}

namespace {

// Closes the descriptor on every way out of the reader.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to the end or past maxCodes codes, into the codes' own storage.
GlyphCodes readCodes(const std::filesystem::path& path, std::size_t maxCodes) {
    // Read-only on purpose: nothing is ever written, so a read-only file loads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw GlyphFileError(kFileNotFound);
        throw GlyphFileError(kFileAccessDenied);
    }
    FileDescriptor file(fd);
    struct stat info {};
    // A folder opens read-only on Linux but cannot be read as bytes.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) throw GlyphFileError(kFileAccessDenied);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<std::uintmax_t>(info.st_size) / 2 > maxCodes)
        throw GlyphFileError(kFileTooLarge);

    // Bytes land in the code vector itself, so the file never needs twice
    // its size in memory. A regular file's size is only a hint (it may grow
    // while read); pipes and /proc files report none at all.
    std::vector<std::uint16_t> codes;
    std::size_t capacity = regular ? static_cast<std::size_t>(info.st_size) / 2 + 1 : 0;
    capacity = std::max<std::size_t>(capacity, 32 * 1024);
    std::size_t bytes = 0;
    for (;;) {
        if (bytes / 2 > maxCodes) throw GlyphFileError(kFileTooLarge);
        if (bytes / 2 == codes.size())
            codes.resize(std::min(std::max(capacity, codes.size() * 2), maxCodes + 1));
        auto* buffer = reinterpret_cast<std::uint8_t*>(codes.data());
        const std::size_t room = std::min(2 * codes.size() - bytes, std::size_t{1} << 26);
        const ssize_t got = ::read(fd, buffer + bytes, room);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw GlyphFileError(kFileAccessDenied);
        }
        bytes += static_cast<std::size_t>(got);
    }
    GlyphCodes result;
    result.oddTail = bytes % 2 != 0;
    codes.resize(bytes / 2);
    codes.shrink_to_fit();
    // High byte first in the file, whatever the machine's byte order.
    for (std::uint16_t& code : codes) {
        const auto* pair = reinterpret_cast<const std::uint8_t*>(&code);
        code = static_cast<std::uint16_t>(pair[0] << 8 | pair[1]);
    }
    result.codes = std::move(codes);
    return result;
}

} // namespace

GlyphCodes readGlyphCodeFile(const std::filesystem::path& path, std::size_t maxCodes) {
    return readCodes(path, maxCodes);
}

} // namespace glyphs
