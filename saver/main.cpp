// vastreme-screensaver: lists 3D Vastreme among the display modes of the
// user's XScreenSaver, or takes it out. Arguments, the file and messages
// live here; saver/programs_list.h decides the bytes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/command.h"
#include "commands/target_posix.h"
#include "saver/programs_list.h"

namespace {

constexpr const char* kName = "vastreme-screensaver";

constexpr const char* kHelp = R"(Usage: vastreme-screensaver [--remove]
List 3D Vastreme among the display modes of XScreenSaver, or take it out.

Adds this entry to the programs list of ~/.xscreensaver, where the
xscreensaver daemon and xscreensaver-settings find their modes:

  GL:   "3D Vastreme"   vastreme --root   \n\

The file is made when there is none; the daemon adds its own modes to it.
Every other byte of the file is kept, and it is written whole or not at all.
Nothing changes when an entry running vastreme is there already, enabled or
disabled (xscreensaver-settings enables a disabled one). The daemon reads
the file again when it changes.

  --remove   take every entry running vastreme out of the list instead
  --help     show this help and exit
  --version  show the version and exit

Exit status: 0 when the list is as asked, changed or already so; 1 when the
file could not be read or written; 2 for a bad argument.
)";

using commands::quoted;

// Where the daemon looks: $HOME/.xscreensaver, or the password entry's home.
std::optional<std::string> preferencesPath() {
    std::string home;
    // A HOME that is set but empty counts as unset, so the password entry is asked next. Either
    // branch leaves home non-empty, which the back() below relies on.
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd* user = ::getpwuid(::getuid());
               user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] != '\0') {
        home = user->pw_dir;
    } else {
        return std::nullopt;
    }
    // "/home/a" gains a slash, while "/" keeps its single one and gives "/.xscreensaver".
    if (home.back() != '/') home += '/';
    return home + ".xscreensaver";
}

// A preferences file is a few kilobytes; anything this large is not one.
constexpr std::size_t kLargestFile = std::size_t{16} << 20;

// Three outcomes: error set, and text absent; error 0 without text, meaning there is no file yet;
// or text with its mode. An empty file is the third kind: its text is present, with no bytes.
struct ReadResult {
    int error = 0;                   // errno, or 0
    std::optional<std::string> text; // absent: there is no file
    mode_t mode = 0;                 // the file's permissions, when it exists
};

ReadResult readFile(const std::string& path) {
    ReadResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) result.error = errno;
        return result;
    }
    // The type is asked of the open descriptor rather than the path, so the answer is about the
    // very file that gets read. Opening a folder read-only succeeds, so it has to be turned away
    // here.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        result.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else {
        // Drops the file type bits and keeps the permissions: 0100644 becomes 0644, ready for
        // fchmod.
        result.mode = info.st_mode & 07777;
        std::string text;
        char piece[1 << 14];
        for (;;) {
            const ssize_t got = ::read(fd, piece, sizeof piece);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) result.error = errno;
            if (got <= 0) break;
            text.append(piece, static_cast<std::size_t>(got));
            // Checked after each piece, so memory stays within one piece (16384 bytes) of the
            // limit even if the file grows while it is read. A file of exactly 16777216 bytes
            // still passes.
            if (text.size() > kLargestFile) {
                result.error = EFBIG;
                break;
            }
        }
        // After an error the bytes read so far are dropped, so a partial text can't be edited and
        // written back as if it were the whole file.
        if (result.error == 0) result.text = std::move(text);
    }
    ::close(fd);
    return result;
}

// Whole or not at all: a temporary file in the same folder, on disk before it
// is renamed over the old one. Returns 0 or the errno.
int writeWhole(const std::string& path, std::string_view bytes, mode_t mode) {
    // "/home/a/.xscreensaver" gives "/home/a/", slash kept. The temporary file has to be in this
    // folder because rename can't cross file systems.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::string temporary = folder + ".xscreensaver.vastreme-XXXXXX";
    // mkstemp writes the chosen name over the X's in place, and the rename and unlink below use
    // it. It creates the file with mode 0600, hence the fchmod.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return errno;
    int error = 0;
    // The chain stops at the first failure, so no later step overwrites errno before it is saved.
    if (::fchmod(fd, mode) != 0 || !commands::writeAll(fd, bytes.data(), bytes.size()) ||
        ::fsync(fd) != 0)
        error = errno;
    // Closed on every path, but a failure here counts only when no earlier one is already held.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Syncing the folder makes the rename itself last through a crash. The new file is already in
    // place by now, so a failure here is not reported.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

int run(bool remove) {
    const std::optional<std::string> named = preferencesPath();
    if (!named)
        return commands::failure(kName, "neither HOME nor the password entry names a home folder");
    // A linked ~/.xscreensaver (a dotfile manager's) is edited where it points,
    // as the daemon's own writes do, and stays a link; a dangling link gets
    // the file it names. A FIFO or a device is no file to edit, and is left alone.
    const commands::Target target = commands::findTarget(*named);
    const std::string& path = target.path;
    if (target.kind == commands::Target::Kind::Unknown)
        return commands::failure(kName, "cannot read " + quoted(path) + ": " +
                                            std::strerror(target.error));
    if (target.kind == commands::Target::Kind::Other)
        return commands::failure(kName, quoted(path) +
                                            " is not a regular file (a FIFO, a device or a "
                                            "socket); nothing changed");
    const ReadResult old = readFile(path);
    if (old.error != 0)
        return commands::failure(kName,
                                 "cannot read " + quoted(path) + ": " + std::strerror(old.error));
    if (old.text && saver::hasCrLf(*old.text))
        return commands::failure(
            kName, quoted(path) +
                       " has CR LF line ends, where xscreensaver reads no continued line; "
                       "nothing changed");

    // An edit without text means the list is already as asked, and the file is not touched.
    const saver::Edit edit = remove ? saver::removeMode(old.text) : saver::addMode(old.text);
    if (!edit.text) {
        if (remove)
            std::printf("%s: 3D Vastreme is not listed in %s; nothing changed\n", kName,
                        path.c_str());
        else
            std::printf("%s: 3D Vastreme is already listed in %s%s; nothing changed\n", kName,
                        path.c_str(),
                        edit.before == saver::Listed::disabled
                            ? ", disabled (xscreensaver-settings enables it)"
                            : "");
        return 0;
    }
    mode_t mode = old.mode;
    if (!old.text) {
        // umask can only be read by setting it, so it is put back at once. fchmod ignores the
        // mask, so a new file's mode applies it here: with 022, 0666 becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // writeWhole returns an error only when the rename did not happen, so the old file still
    // stands and "nothing changed" holds.
    if (const int error = writeWhole(path, *edit.text, mode))
        return commands::failure(kName, "cannot write " + quoted(path) + ": " +
                                            std::strerror(error) + "; nothing changed");
    if (remove)
        std::printf("%s: took 3D Vastreme out of %s\n", kName, path.c_str());
    else if (old.text)
        std::printf("%s: listed 3D Vastreme in %s\n", kName, path.c_str());
    else
        std::printf("%s: made %s, listing 3D Vastreme\n", kName, path.c_str());
    return 0;
}

} // namespace

// Arguments are taken in order, and --help, --version or a bad one ends the program at once.
// "--remove --help" therefore only prints the help, and run() starts only after every argument has
// passed.
int main(int argc, char** argv) {
    bool remove = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s %s\n", kName, VASTREME_VERSION);
            return 0;
        }
        if (argument == "--remove") {
            // A lone "-" or an empty argument is not an option and falls through to the operand
            // error.
            remove = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return commands::usageError(kName, "unknown option " + quoted(argument));
        } else {
            return commands::usageError(kName, "unexpected operand " + quoted(argument));
        }
    }
    try {
        return run(remove);
    } catch (const std::exception& error) {
        return commands::failure(kName, error.what());
    }
}
