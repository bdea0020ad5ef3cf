// What a file our commands write stands for, decided once for every system:
// the name's chain of links is followed link by link to where it ends, and
// what is there says how the write goes. A new or regular file is written
// whole or not at all (a temporary file beside the chain's end, renamed over
// it), so a link stays a link; a FIFO, a device or a socket is written to as
// it is, never replaced; a folder takes no write. Standard-only: what one
// name is comes from the system's own look (target_posix.h, target_win32.h),
// or from a table in the tests.
#pragma once

#include <cerrno>
#include <functional>
#include <string>

namespace commands {

// One name as the system sees it, not followed if it is a link.
struct Entry {
    enum class Kind { Missing, Link, File, Folder, Other, Unknown };
    Kind kind = Kind::Missing;
    int error = 0;          // Unknown: the errno of the look
    std::string linkTarget; // Link: the name it holds, as it holds it
    // File: the system's own full name for it where the system follows links
    // that the look cannot see (Wine's Unix links); empty when it has none.
    std::string systemName;
};

// How names are written: the link's target is joined to its folder by these rules.
enum class PathStyle { Posix, Windows };

// Where a write to a name goes, and how.
struct Target {
    enum class Kind {
        New,     // nothing there (a dangling link's target too): a new file, made whole
        File,    // a regular file: replaced whole, by a rename
        Folder,  // a folder: nothing is written
        Other,   // a FIFO, a device or a socket: written to as it is
        Unknown, // the name could not be looked at, or its links end nowhere: `error`
    };
    Kind kind = Kind::New;
    std::string path; // where the chain of links ends: the name written or replaced
    int links = 0;    // links followed to get there; 0 when `path` is the name itself
    int error = 0;    // Unknown: the errno (ELOOP for a chain too long or a loop)
};

// As many links as Linux follows in one name; a loop ends there too.
inline constexpr int kMostLinks = 40;

// The name a link's target stands for: an absolute target as it is, a
// relative one against the folder holding the link, as the system resolves it.
inline std::string linkedName(const std::string& link, const std::string& target, PathStyle style) {
    if (style == PathStyle::Posix) {
        if (!target.empty() && target[0] == '/') return target;
        return link.substr(0, link.rfind('/') + 1) + target;
    }
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive = target.size() >= 2 && target[1] == ':';
    if (drive || (target.size() >= 2 && separator(target[0]) && separator(target[1])))
        return target;                           // C:\..., \\server\share\..., \\?\...
    if (!target.empty() && separator(target[0])) // the root of the link's own drive
        return (link.size() >= 2 && link[1] == ':' ? link.substr(0, 2) : "") + target;
    return link.substr(0, link.find_last_of("/\\") + 1) + target;
}

// Follows `path`'s links one by one, each looked at with `look`, to the
// name where they end, and tells what is there.
inline Target findTarget(const std::string& path,
                         const std::function<Entry(const std::string&)>& look, PathStyle style) {
    Target target;
    target.path = path;
    for (;;) {
        const Entry entry = look(target.path);
        switch (entry.kind) {
        case Entry::Kind::Link:
            if (target.links == kMostLinks) {
                target.kind = Target::Kind::Unknown;
                target.error = ELOOP;
                return target;
            }
            ++target.links;
            target.path = linkedName(target.path, entry.linkTarget, style);
            continue;
        case Entry::Kind::Missing:
            target.kind = Target::Kind::New;
            return target;
        case Entry::Kind::File:
            target.kind = Target::Kind::File;
            if (!entry.systemName.empty()) target.path = entry.systemName;
            return target;
        case Entry::Kind::Folder:
            target.kind = Target::Kind::Folder;
            return target;
        case Entry::Kind::Other:
            target.kind = Target::Kind::Other;
            return target;
        case Entry::Kind::Unknown:
            target.kind = Target::Kind::Unknown;
            target.error = entry.error;
            return target;
        }
    }
}

} // namespace commands
