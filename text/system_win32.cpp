// vastreme-text's system services on Windows.
#include "text/system.h"

#include <windows.h> // before the shell's headers, which need its types

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

namespace text {

namespace {

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back(); // the terminating NUL
    return out;
}

std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

} // namespace

std::vector<std::string> utf8Arguments(int, char**) {
    int count = 0;
    wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wideArguments && i < count; ++i)
        arguments.push_back(utf8(wideArguments[i]));
    LocalFree(wideArguments);
    return arguments;
}

const char* const kDefaultFolderHelp = "%APPDATA%\\vastreme";
const char* const kNoDefaultFolder = "Windows names no application data folder";
const char kPathSeparator = '\\';

std::optional<std::string> defaultFolder() {
    wchar_t* appData = nullptr;
    std::optional<std::string> folder;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData) == S_OK)
        folder = utf8(appData) + "\\vastreme";
    CoTaskMemFree(appData);
    return folder;
}

int openInput(const std::string& path) {
    if (path.empty()) {
        ::_setmode(0, _O_BINARY); // bytes as they are: no CR LF made LF on the way
        return 0;
    }
    return ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void closeInput(int fd) {
    if (fd > 0) ::_close(fd);
}

} // namespace text
