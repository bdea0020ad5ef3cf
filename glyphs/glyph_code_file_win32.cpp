// The glyph code file on Windows: opened read-only and as bytes (the C
// runtime would otherwise turn CR LF into LF), never inherited by a child;
// free memory as Windows counts it.
#include "glyphs/glyph_code_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace glyphs {

std::size_t halfOfAvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return static_cast<std::size_t>(status.ullAvailPhys / 2);
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& given) {
    std::error_code ignored;
    path_ = std::filesystem::absolute(given, ignored);
    fd_ = ::_wopen(given.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ENOENT) throw GlyphFileError(kFileNotFound, path_);
        // Windows refuses to open a folder as a file at all.
        if (std::filesystem::is_directory(given, ignored))
            throw GlyphFileError(kFileAccessDenied, path_, "It is a folder.");
        throw GlyphFileError(kFileAccessDenied, path_, std::strerror(error) + std::string("."));
    }
    struct _stat64 info {};
    if (::_fstat64(fd_, &info) != 0 || (info.st_mode & _S_IFDIR)) {
        ::_close(fd_);
        throw GlyphFileError(kFileAccessDenied, path_, "It is a folder.");
    }
    regular_ = (info.st_mode & _S_IFREG) != 0;
    size_ = regular_ ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

ReadOnlyFile::~ReadOnlyFile() {
    ::_close(fd_);
}

} // namespace glyphs
