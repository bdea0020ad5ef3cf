// vastreme-text's system services on Linux.
#include "text/system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace text {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return {argv + 1, argv + argc};
}

const char* const kDefaultFolderHelp =
    "$XDG_DATA_HOME/vastreme (XDG_DATA_HOME defaults to\n~/.local/share)";
const char* const kNoDefaultFolder = "neither XDG_DATA_HOME nor HOME is set";
const char kPathSeparator = '/';

// The user's data folder as desktops place it, $XDG_DATA_HOME or else
// ~/.local/share; a relative XDG_DATA_HOME counts as unset, since it would
// depend on where the command is run.
std::optional<std::string> defaultFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') return std::nullopt;
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return (base == "/" ? "" : base) + "/vastreme";
}

int openInput(const std::string& path) {
    return path.empty() ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void closeInput(int fd) {
    if (fd > 0) ::close(fd);
}

void binaryStandardOutput() {} // bytes are all a file descriptor knows

} // namespace text
