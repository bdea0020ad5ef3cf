// What vastreme-text asks of the system it runs on: its arguments as UTF-8,
// the user's data folder, an input file opened for reading bytes, and
// standard output written as bytes.
// Linux: system_posix.cpp; Windows: system_win32.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace text {

// The command's arguments after its name, as UTF-8 (Windows hands a C
// program its arguments in the ANSI code page, which cannot hold every name).
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The folder of the default file: $XDG_DATA_HOME/vastreme (else
// ~/.local/share/vastreme) on Linux, %APPDATA%\vastreme on Windows; nothing
// when the environment names no such place.
std::optional<std::string> defaultFolder();
// How --help names that folder, and why there is none when there is none.
extern const char* const kDefaultFolderHelp;
extern const char* const kNoDefaultFolder;
// The separator between a folder and a file name.
extern const char kPathSeparator;

// The file opened for reading bytes, or standard input for "" (in binary
// mode, where the system has another); -1 with errno set on failure.
int openInput(const std::string& path);
void closeInput(int fd);
// Standard output takes bytes as they are: on Windows the C runtime would
// put a CR before every 0x0A byte of the codes.
void binaryStandardOutput();

} // namespace text
