// Reading the glyph code file: one bulk read, then a pure decode into codes.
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

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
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

    std::vector<std::uint8_t> bytes;
    // The size is only a hint: files in /proc and pipes report 0 but have content.
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 0;
    capacity = std::max<std::size_t>(capacity, 64 * 1024);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(std::max(capacity, bytes.size() * 2));
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw GlyphFileError(kFileAccessDenied);
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

} // namespace

GlyphCodes readGlyphCodeFile(const std::filesystem::path& path) {
    return decodeGlyphCodes(readAll(path));
}

} // namespace glyphs
