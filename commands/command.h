// What the small commands (vastreme-text, vastreme-screensaver) share: the
// two messages our commands give, and a write that survives signals and short
// writes. Header-only and standard-only, so a command links nothing for it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace commands {

// A bad argument: one line naming it, status 2.
inline int usageError(const char* name, const std::string& message) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", name, message.c_str(), name);
    return 2;
}

// A failure: one sentence, status 1.
inline int failure(const char* name, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", name, message.c_str());
    return 1;
}

// A path as messages show it.
inline std::string quoted(std::string_view path) {
    return "'" + std::string(path) + "'";
}

// Writes all `size` bytes; false with errno set when it cannot (EIO for a
// write that makes no progress).
inline bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace commands
