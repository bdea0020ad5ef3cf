// What a name is on Windows, as commands/target.h asks: the name opened as
// itself (FILE_FLAG_OPEN_REPARSE_POINT), its kind from GetFileType and its
// attributes, a symbolic link's target from its reparse point. Header-only,
// like the rest of commands/.
//
// Wine (8.0) makes no Windows links: a Unix link in its drives is followed by
// every call, so the look sees the file it ends at, and a regular file's
// final name (GetFinalPathNameByHandleW) is where the whole chain ends.
// A dangling Unix link looks missing there.
#pragma once

#include "unicode/wide_text_win32.h" // <windows.h>, first

#include <winioctl.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "commands/target.h"

namespace commands {

// The errno nearest a Windows error, for a message's strerror.
inline int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_CANT_RESOLVE_FILENAME: // too many links, or a loop
        return ELOOP;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: // a pipe being closed
        return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EACCES;
    }
}

namespace win32 {

// REPARSE_DATA_BUFFER in its symbolic link's form (from ntifs.h, which a
// program outside the driver kit does not get). Offsets and lengths are in
// bytes, into `names`.
struct SymbolicLinkData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    ULONG flags;
    wchar_t names[1];
};

// A symbolic link's target as the user wrote it: its print name, else its
// substitute name without the NT prefix (\??\C:\..., \??\UNC\server\...).
inline bool symbolicLinkTarget(HANDLE link, std::string& target) {
    std::vector<DWORD> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(DWORD));
    DWORD got = 0;
    if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         DWORD(buffer.size() * sizeof(DWORD)), &got, nullptr))
        return false;
    const auto* data = reinterpret_cast<const SymbolicLinkData*>(buffer.data());
    if (got < offsetof(SymbolicLinkData, names)) {
        SetLastError(ERROR_INVALID_REPARSE_DATA);
        return false;
    }
    const std::size_t namesBytes = got - offsetof(SymbolicLinkData, names);
    if (std::size_t(data->printOffset) + data->printLength > namesBytes ||
        std::size_t(data->substituteOffset) + data->substituteLength > namesBytes) {
        SetLastError(ERROR_INVALID_REPARSE_DATA);
        return false;
    }
    const auto name = [&](WORD offset, WORD length) {
        return std::wstring(data->names + offset / sizeof(wchar_t), length / sizeof(wchar_t));
    };
    std::wstring wide = name(data->printOffset, data->printLength);
    if (wide.empty()) {
        wide = name(data->substituteOffset, data->substituteLength);
        if (wide.starts_with(L"\\??\\UNC\\"))
            wide = L"\\\\" + wide.substr(8);
        else if (wide.starts_with(L"\\??\\"))
            wide = wide.substr(4);
    }
    target = unicode::utf8Text(wide.c_str());
    return true;
}

// The handle's full name as the system has it, links in it followed; empty
// when the system cannot tell.
inline std::string finalName(HANDLE file) {
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < name.size()) return unicode::utf8Text(name.c_str());
        name.assign(n + 1, L'\0');
    }
    return {};
}

} // namespace win32

inline Entry lookWin32(const std::string& path) {
    Entry entry;
    const auto unknown = [&entry](DWORD error) {
        entry.kind = Entry::Kind::Unknown;
        entry.error = errnoOf(error);
        return entry;
    };
    // A device's or a pipe's own name: opening a pipe only to look at it
    // would use up one of its server's connections.
    if (path.starts_with("\\\\.\\") || path.starts_with("//./")) {
        entry.kind = Entry::Kind::Other;
        return entry;
    }
    const HANDLE file =
        CreateFileW(unicode::wideText(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return entry;
        return unknown(error);
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{file};
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        entry.kind = Entry::Kind::Other; // NUL, a console, a serial port; a pipe (or Wine's FIFO)
        return entry;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        return unknown(GetLastError());
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
        if (!win32::symbolicLinkTarget(file, entry.linkTarget)) return unknown(GetLastError());
        entry.kind = Entry::Kind::Link;
    } else if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        entry.kind = Entry::Kind::Folder; // a junction too
    } else {
        entry.kind = Entry::Kind::File;
        entry.systemName = win32::finalName(file);
    }
    return entry;
}

// Where a write to `path` goes on this system.
inline Target findTarget(const std::string& path) {
    return findTarget(path, lookWin32, PathStyle::Windows);
}

} // namespace commands
