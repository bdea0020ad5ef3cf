// The temporary file behind a glyph code file that is written whole or not
// at all: mkstemp beside the target, fsync, rename.
#include "text/code_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "commands/command.h"

namespace text {

namespace {

// Where an unnamed temporary file goes: $TMPDIR when it is absolute, else /tmp.
std::string temporaryFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

} // namespace

PendingFile::~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (committed_) return;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    // Only folders this file made, innermost first; rmdir leaves any that
    // something else has filled meanwhile.
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
        ::rmdir(folder->c_str());
}

bool PendingFile::open() {
    if (folder_) {
        // mkdir -p, each new folder 0755 less the umask.
        for (std::size_t end = folder_->find('/', 1);; end = folder_->find('/', end + 1)) {
            const std::string part = folder_->substr(0, end);
            if (::mkdir(part.c_str(), 0755) == 0) {
                madeFolders_.push_back(part);
            } else if (errno != EEXIST) {
                failedFolder_ = part;
                fail(Failed::Folder, errno);
                return false;
            }
            if (end == std::string::npos) break;
        }
        struct stat info {};
        if (::stat(folder_->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            failedFolder_ = *folder_;
            fail(Failed::Folder, ENOTDIR);
            return false;
        }
    }
    if (path_.empty()) {
        // Standard output gets nothing until the end: the codes wait in a
        // file with no name, gone with the process whatever happens.
        failedFolder_ = temporaryFolder();
        std::string name = failedFolder_ + "/.vastreme-text-XXXXXX";
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) {
            fail(Failed::TemporaryFile, errno);
            return false;
        }
        ::unlink(name.c_str());
        return true;
    }
    // In the target's folder, so that the rename at the end cannot cross file systems.
    const std::size_t slash = path_.rfind('/');
    std::string name =
        (slash == std::string::npos ? "" : path_.substr(0, slash + 1)) + ".vastreme-text-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        fail(Failed::Target, errno);
        return false;
    }
    temporary_ = name;
    // mkstemp makes it 0600; the file is the user's like any other.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) {
        fail(Failed::Target, errno);
        return false;
    }
    return true;
}

bool PendingFile::commit() {
    if (error_ == 0 && fd_ < 0) open(); // an empty file is a file too
    if (error_ != 0) return false;
    if (path_.empty()) return copyToStandardOutput();
    // On disk before it is renamed over the target, so a crash or a full
    // disk leaves the old file as it was.
    if (::fsync(fd_) != 0) {
        fail(Failed::Target, errno);
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail(Failed::Target, errno);
        return false;
    }
    committed_ = true;
    // The rename itself reaches the disk with the folder.
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace text
