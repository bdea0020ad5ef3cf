// The glyph code file on Linux: opened read-only, never inherited by a child;
// free memory as the kernel counts it.
#include "glyphs/glyph_code_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace glyphs {

std::size_t halfOfAvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") return static_cast<std::size_t>(kib * 1024 / 2);
    // No such line (an old kernel, no /proc): what sysconf calls free.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<std::size_t>(pages) * page / 2 : 0;
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& given) {
    std::error_code ignored;
    path_ = std::filesystem::absolute(given, ignored);
    // Read-only on purpose: nothing is ever written, so a read-only file loads.
    fd_ = ::open(given.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw GlyphFileError(kFileNotFound, path_);
        throw GlyphFileError(kFileAccessDenied, path_, std::strerror(errno) + std::string("."));
    }
    struct stat info {};
    // A folder opens read-only on Linux but cannot be read as bytes.
    if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd_);
        throw GlyphFileError(kFileAccessDenied, path_, "It is a folder.");
    }
    regular_ = S_ISREG(info.st_mode);
    size_ = regular_ ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(fd_);
}

} // namespace glyphs
