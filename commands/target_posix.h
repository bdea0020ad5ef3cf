// What a name is on a POSIX system, as commands/target.h asks: lstat, and
// readlink for a link. Header-only, like the rest of commands/.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "commands/target.h"

namespace commands {

inline Entry lookPosix(const std::string& path) {
    Entry entry;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            entry.kind = Entry::Kind::Unknown;
            entry.error = errno;
        }
        return entry;
    }
    if (S_ISLNK(info.st_mode)) {
        // Its size is the target's length, unless it changed since.
        std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 256,
                           '\0');
        for (;;) {
            const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
            if (got < 0) {
                entry.kind = Entry::Kind::Unknown;
                entry.error = errno;
                return entry;
            }
            if (static_cast<std::size_t>(got) < target.size()) {
                target.resize(static_cast<std::size_t>(got));
                break;
            }
            target.resize(target.size() * 2);
        }
        entry.kind = Entry::Kind::Link;
        entry.linkTarget = std::move(target);
    } else if (S_ISREG(info.st_mode)) {
        entry.kind = Entry::Kind::File;
    } else if (S_ISDIR(info.st_mode)) {
        entry.kind = Entry::Kind::Folder;
    } else {
        entry.kind = Entry::Kind::Other; // a FIFO, a device, a socket
    }
    return entry;
}

// Where a write to `path` goes on this system. Where links were followed,
// the chain's end is named plainly (its folder as realpath gives it: absolute,
// no "..", no link) for the messages; it is the same name.
inline Target findTarget(const std::string& path) {
    Target target = findTarget(path, lookPosix, PathStyle::Posix);
    if (target.links == 0) return target;
    const std::size_t slash = target.path.rfind('/');
    const std::string name = target.path.substr(slash + 1); // all of it when there is no slash
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") return target;
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        const std::string plain = real;
        std::free(real);
        target.path = plain + (plain.ends_with('/') ? "" : "/") + name;
    }
    return target;
}

} // namespace commands
