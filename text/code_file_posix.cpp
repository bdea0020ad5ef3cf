// The temporary file behind a glyph code file that is written whole or not
// at all: mkstemp beside the file the target's links end at, fsync, rename;
// or, for a FIFO, a device or a socket, an unnamed one copied into it.
#include "text/code_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "commands/command.h"
#include "commands/target_posix.h"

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
    if (!path_.empty() && !takeTarget(commands::findTarget(path_))) return false;
    if (path_.empty() || target_.kind == commands::Target::Kind::Other) {
        // Standard output, a FIFO, a device get nothing until the end: the
        // codes wait in a file with no name, gone with the process whatever
        // happens.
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
    // In the folder of the file the links end at, so that the rename at the
    // end replaces that file, not a link, and cannot cross file systems.
    const std::string& file = target_.path;
    const std::size_t slash = file.rfind('/');
    std::string name =
        (slash == std::string::npos ? "" : file.substr(0, slash + 1)) + ".vastreme-text-XXXXXX";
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
    if (target_.kind == commands::Target::Kind::Other) return writeDirectly();
    // On disk before it is renamed over the target, so a crash or a full
    // disk leaves the old file as it was.
    if (::fsync(fd_) != 0) {
        fail(Failed::Target, errno);
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    const std::string& file = target_.path;
    if (::close(fd) != 0 || ::rename(temporary_.c_str(), file.c_str()) != 0) {
        fail(Failed::Target, errno);
        return false;
    }
    committed_ = true;
    // The rename itself reaches the disk with the folder.
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

namespace {

// A socket's name is not opened but connected to, as a stream.
int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

bool PendingFile::writeDirectly() {
    // Never made, never truncated: a FIFO blocks here until its reader
    // comes, as it does for any writer.
    const std::string& path = target_.path;
    struct stat info {};
    const bool isSocket = ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    int fd;
    do {
        fd = isSocket ? connectTo(path) : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(Failed::Target, errno);
        return false;
    }
    // A reader that has gone is EPIPE, told like any other failure, rather
    // than SIGPIPE's silent end: the signal is held while writing, and one
    // that the writing raised is taken back before it is let through.
    sigset_t brokenPipe, before, pending;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    bool copied = copyTemporaryTo(fd, Failed::Target);
    if (!wasPending) {
        const timespec now{};
        while (::sigtimedwait(&brokenPipe, nullptr, &now) == SIGPIPE) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // What a device or a network file system keeps until the close is told there.
    if (::close(fd) != 0 && copied) {
        fail(Failed::Target, errno);
        copied = false;
    }
    committed_ = copied;
    return copied;
}

} // namespace text
