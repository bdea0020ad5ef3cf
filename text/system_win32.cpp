// vastreme-text's system services on Windows.
#include "text/system.h"

#include <windows.h> // before the shell's headers, which need its types

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include "unicode/wide_text_win32.h"

namespace text {

std::vector<std::string> utf8Arguments(int, char**) {
    return unicode::utf8CommandLine();
}

const char* const kDefaultFolderHelp = "%APPDATA%\\vastreme";
const char* const kNoDefaultFolder = "Windows names no application data folder";
const char kPathSeparator = '\\';

std::optional<std::string> defaultFolder() {
    wchar_t* appData = nullptr;
    std::optional<std::string> folder;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData) == S_OK)
        folder = unicode::utf8Text(appData) + "\\vastreme";
    CoTaskMemFree(appData);
    return folder;
}

int openInput(const std::string& path) {
    if (path.empty()) {
        ::_setmode(0, _O_BINARY); // bytes as they are: no CR LF made LF on the way
        return 0;
    }
    return ::_wopen(unicode::wideText(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void closeInput(int fd) {
    if (fd > 0) ::_close(fd);
}

void binaryStandardOutput() {
    ::_setmode(1, _O_BINARY);
}

} // namespace text
