// The temporary file behind a glyph code file that is written whole or not
// at all, on Windows: a new file beside the file the target's links end at,
// flushed to disk (FlushFileBuffers, through the C runtime's _commit), then
// moved over that file in one step (MoveFileEx with MOVEFILE_REPLACE_EXISTING,
// which would replace a link itself); or, for a device or a pipe, one with
// no lasting name, copied into it.
#include "text/code_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "commands/command.h"
#include "commands/target_win32.h"
#include "unicode/wide_text_win32.h"

namespace text {

namespace {

bool separator(char c) {
    return c == '/' || c == '\\';
}

// Where an unnamed temporary file goes: the user's temporary folder.
std::string temporaryFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return ".";
    const int size = WideCharToMultiByte(CP_UTF8, 0, folder, int(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder, int(n), out.data(), size, nullptr, nullptr);
    while (!out.empty() && separator(out.back()))
        out.pop_back();
    return out;
}

// A new file of a name nobody has, in `folder`; -1 with errno set when none
// can be made. `deleteOnClose`: gone with the process, whatever happens.
int createUnique(const std::string& folder, std::string& name, bool deleteOnClose) {
    const int flags = _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT |
                      (deleteOnClose ? _O_TEMPORARY : 0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (folder.empty() ? "" : folder + "\\") + ".vastreme-text-" +
               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) +
               "-" + std::to_string(attempt);
        const int fd = ::_wopen(unicode::wideText(name).c_str(), flags, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

PendingFile::~PendingFile() {
    if (fd_ >= 0) ::_close(fd_);
    if (committed_) return;
    if (!temporary_.empty()) ::_wunlink(unicode::wideText(temporary_).c_str());
    // Only folders this file made, innermost first; a folder something else
    // has filled meanwhile stays.
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
        ::_wrmdir(unicode::wideText(*folder).c_str());
}

bool PendingFile::open() {
    if (folder_) {
        // Each folder of the path in turn, as mkdir -p; a drive ("C:") or a
        // share's name is there already.
        for (std::size_t end = 0; end != std::string::npos;) {
            end = folder_->find_first_of("/\\", end + 1);
            const std::string part = folder_->substr(0, end);
            if (part.empty() || part.back() == ':' || separator(part.back())) continue;
            if (::_wmkdir(unicode::wideText(part).c_str()) == 0) {
                madeFolders_.push_back(part);
            } else if (errno != EEXIST) {
                failedFolder_ = part;
                fail(Failed::Folder, errno);
                return false;
            }
        }
    }
    if (!path_.empty() && !takeTarget(commands::findTarget(path_))) return false;
    if (path_.empty() || target_.kind == commands::Target::Kind::Other) {
        failedFolder_ = temporaryFolder();
        std::string name;
        fd_ = createUnique(failedFolder_, name, true);
        if (fd_ < 0) fail(Failed::TemporaryFile, errno);
        return fd_ >= 0;
    }
    // In the folder of the file the links end at, so that the move at the
    // end is a rename, and replaces that file, not a link.
    const std::string& file = target_.path;
    const std::size_t slash = file.find_last_of("/\\");
    fd_ = createUnique(slash == std::string::npos ? "" : file.substr(0, slash), temporary_, false);
    if (fd_ < 0) {
        temporary_.clear();
        fail(Failed::Target, errno);
        return false;
    }
    return true;
}

bool PendingFile::commit() {
    if (error_ == 0 && fd_ < 0) open(); // an empty file is a file too
    if (error_ != 0) return false;
    if (path_.empty()) return copyToStandardOutput();
    if (target_.kind == commands::Target::Kind::Other) return writeDirectly();
    // On disk before it replaces the target, so a crash or a full disk
    // leaves the old file as it was.
    if (::_commit(fd_) != 0) {
        fail(Failed::Target, errno);
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::_close(fd) != 0) {
        fail(Failed::Target, errno);
        return false;
    }
    if (!MoveFileExW(unicode::wideText(temporary_).c_str(), unicode::wideText(target_.path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail(Failed::Target, commands::errnoOf(GetLastError()));
        return false;
    }
    committed_ = true;
    return true;
}

bool PendingFile::writeDirectly() {
    // Never made, never truncated.
    const int fd =
        ::_wopen(unicode::wideText(target_.path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        fail(Failed::Target, errno);
        return false;
    }
    bool copied = copyTemporaryTo(fd, Failed::Target);
    if (::_close(fd) != 0 && copied) {
        fail(Failed::Target, errno);
        copied = false;
    }
    committed_ = copied;
    return copied;
}

} // namespace text
